; The Windows installer of vornik, built by tools/windows/installer.py with makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=<version> -DPUBLISHER=<name> -DFILES=<files.nsh>
;            -DICON=<vornik.ico> -DOUTFILE=<setup.exe> vornik.nsi
; FILES (written by installer.py from the program folder) defines the macros
; INSTALL_PROGRAM_FILES, INSTALL_USER_FILES, REMOVE_PROGRAM_FILES and REMOVE_USER_FILES.
;
; Per user, without elevation: the program keeps its database and settings in its own
; folder, so it goes where the user may write, never under Program Files.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "FileFunc.nsh"
!include "${FILES}"

!define PRODUCT "vornik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "pellox_mouse"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier installation is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The program's own default language first: the installer picks the one of the user's system.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LangString KeepData ${LANG_ENGLISH} "Keep your profiles, assignments and macros (the database) and settings in $INSTDIR\config for a later installation?"
LangString KeepData ${LANG_RUSSIAN} "Сохранить ваши профили, назначения и макросы (базу данных) и настройки в $INSTDIR\config для следующей установки?"

; Asks a running vornik.exe of this folder to quit and waits until it has: a running
; program holds its files open and would write its database after they were replaced.
!macro QUIT_RUNNING un
Function ${un}QuitRunning
    IfFileExists "$INSTDIR\vornik.exe" 0 done
    ExecWait '"$INSTDIR\vornik.exe" --quit'
    done:
FunctionEnd
!macroend
!insertmacro QUIT_RUNNING ""
!insertmacro QUIT_RUNNING "un."

Section "Install"
    SetShellVarContext current
    Call QuitRunning
    SetOverwrite on
    !insertmacro INSTALL_PROGRAM_FILES
    ; The database and the settings are the user's after the first installation: an upgrade
    ; leaves them as they are.
    SetOverwrite off
    !insertmacro INSTALL_USER_FILES
    SetOverwrite on
    SetOutPath "$INSTDIR"

    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\vornik.exe" "" "$INSTDIR\vornik.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vornik.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Call un.QuitRunning
    !insertmacro REMOVE_PROGRAM_FILES
    Delete "$INSTDIR\uninstall.exe"
    ; A silent uninstall keeps the user's data: nobody was asked.
    MessageBox MB_YESNO|MB_ICONQUESTION "$(KeepData)" /SD IDYES IDYES kept
    !insertmacro REMOVE_USER_FILES
    kept:
    ; Only folders left empty go: whatever else the user put there stays.
    RMDir "$INSTDIR\config"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
