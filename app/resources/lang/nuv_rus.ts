<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>Action</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>ActionDialog</name>
    <message>
        <source>Action</source>
        <translation>Действие</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
</context>
<context>
    <name>Macro</name>
    <message>
        <source>The recorder library is missing: recording is not possible</source>
        <translation>Библиотека записи не найдена: запись невозможна</translation>
    </message>
    <message>
        <source>Record started. Press F12 to finish. [ </source>
        <translation>Идёт запись. F12 — завершить. [ </translation>
    </message>
    <message>
        <source> seconds left ]</source>
        <translation> сек. до конца ]</translation>
    </message>
    <message>
        <source>Successfully recorded</source>
        <translation>Запись успешно завершена</translation>
    </message>
    <message numerus="yes">
        <source>Recorded with errors: %n step(s) could not be stored</source>
        <translation>
            <numerusform>Записано с ошибками: не удалось сохранить %n шаг</numerusform>
            <numerusform>Записано с ошибками: не удалось сохранить %n шага</numerusform>
            <numerusform>Записано с ошибками: не удалось сохранить %n шагов</numerusform>
        </translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
</context>
<context>
    <name>MacroDialog</name>
    <message>
        <source>Record macro</source>
        <translation>Запись макроса</translation>
    </message>
    <message>
        <source>Record with delay data</source>
        <translation>Записывать паузы</translation>
    </message>
    <message>
        <source>Start record</source>
        <translation>Начать запись</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message>
        <source>VANTRO Software</source>
        <translation>Программа VANTRO</translation>
    </message>
    <message>
        <source>Restore data</source>
        <translation>Восстановить данные</translation>
    </message>
    <message>
        <source>Save data</source>
        <translation>Сохранить данные</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Create new macro&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Создать новый макрос&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Add macro </source>
        <translation>Добавить </translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Delete macro&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Удалить макрос&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Delete </source>
        <translation>Удалить </translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Record macro&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Записать макрос&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Record </source>
        <translation>Запись </translation>
    </message>
    <message>
        <source>Macros list</source>
        <translation>Список макросов</translation>
    </message>
    <message>
        <source>Macros data</source>
        <translation>Содержимое макроса</translation>
    </message>
    <message>
        <source>Script </source>
        <translation>Скрипт </translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Configure profiles / button setups&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Настройка профилей и назначений кнопок&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Create macro&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Создание макросов&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Settings </source>
        <translation>Настройки </translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Устройство:</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Профиль:</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Главная</translation>
    </message>
    <message>
        <source>Buttons</source>
        <translation>Кнопки</translation>
    </message>
    <message>
        <source>Macros</source>
        <translation>Макросы</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Go to site&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Перейти на сайт&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>Nuv</name>
    <message>
        <source>Default behavior</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Left button</source>
        <translation>Левая кнопка</translation>
    </message>
    <message>
        <source>Right button</source>
        <translation>Правая кнопка</translation>
    </message>
    <message>
        <source>Middle button</source>
        <translation>Средняя кнопка</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Вперёд</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Run application</source>
        <translation>Запустить программу</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Открыть папку</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>Макрос</translation>
    </message>
    <message>
        <source>Paste text</source>
        <translation>Вставить текст</translation>
    </message>
    <message>
        <source>Hint!</source>
        <translation>Подсказка!</translation>
    </message>
    <message>
        <source>To autostart the program, please set option 
in the settings. To apply modified settings, 
minimize the program to tray by clicking on the cross.</source>
        <translation>Автозапуск программы включается 
в настройках. Чтобы применить изменения, 
сверните программу в трей, нажав на крестик.</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Выход</translation>
    </message>
    <message>
        <source>exe (*.exe)</source>
        <translation>Программы (*.exe)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
    <message>
        <source>Add profile</source>
        <translation>Добавить профиль</translation>
    </message>
    <message>
        <source>Standard profile</source>
        <translation>Стандартный профиль</translation>
    </message>
    <message>
        <source>Profile for application</source>
        <translation>Профиль для программы</translation>
    </message>
    <message>
        <source>Buttons action list</source>
        <translation>Назначения кнопок</translation>
    </message>
    <message>
        <source>Assign buttons action</source>
        <translation>Назначьте действия кнопкам</translation>
    </message>
    <message>
        <source>Ignore add operation</source>
        <translation>Профиль не добавлен</translation>
    </message>
    <message>
        <source>Profile name exists!</source>
        <translation>Профиль с таким именем уже есть!</translation>
    </message>
    <message>
        <source>Ignore edit operation</source>
        <translation>Профиль не изменён</translation>
    </message>
    <message>
        <source>Confirm action!</source>
        <translation>Подтвердите действие!</translation>
    </message>
    <message>
        <source>Delete profile </source>
        <translation>Удалить профиль </translation>
    </message>
    <message>
        <source>Select software</source>
        <translation>Выберите программу</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Выберите папку</translation>
    </message>
    <message>
        <source>Macros list empty</source>
        <translation>Список макросов пуст</translation>
    </message>
    <message>
        <source>Add macro first!</source>
        <translation>Сначала добавьте макрос!</translation>
    </message>
    <message>
        <source>Create macro</source>
        <translation>Создать макрос</translation>
    </message>
    <message>
        <source>Macro name exists!</source>
        <translation>Макрос с таким именем уже есть!</translation>
    </message>
    <message>
        <source>Delete macro </source>
        <translation>Удалить макрос </translation>
    </message>
    <message>
        <source>Replace existing data ?</source>
        <translation>Заменить имеющиеся данные?</translation>
    </message>
    <message>
        <source>Set file for save</source>
        <translation>Выберите файл для сохранения</translation>
    </message>
    <message>
        <source>Backup complete</source>
        <translation>Резервное копирование завершено</translation>
    </message>
    <message>
        <source>Backup result:</source>
        <translation>Результат копирования: </translation>
    </message>
    <message>
        <source>Continue restore?</source>
        <translation>Продолжить восстановление?</translation>
    </message>
    <message>
        <source>Restore procedure will replace all profile and macros data!</source>
        <translation>Восстановление заменит все данные профилей и макросов!</translation>
    </message>
    <message>
        <source>Select file for restore</source>
        <translation>Выберите файл для восстановления</translation>
    </message>
    <message>
        <source>Restore complete</source>
        <translation>Восстановление завершено</translation>
    </message>
    <message>
        <source>Restore result:</source>
        <translation>Результат восстановления: </translation>
    </message>
    <message>
        <source>scancode </source>
        <translation>скан-код </translation>
    </message>
    <message>
        <source>Release, </source>
        <translation>Отпускание, </translation>
    </message>
    <message>
        <source>Scroll, </source>
        <translation>Прокрутка, </translation>
    </message>
    <message>
        <source>Press, </source>
        <translation>Нажатие, </translation>
    </message>
    <message>
        <source>Delay, </source>
        <translation>Пауза, </translation>
    </message>
    <message>
        <source>ms</source>
        <translation> мс</translation>
    </message>
    <message>
        <source>Ignore add operation</source>
        <comment>a macro name that is taken</comment>
        <translation>Макрос не добавлен</translation>
    </message>
    <message>
        <source>Database busy</source>
        <translation>База данных занята</translation>
    </message>
    <message>
        <source>The configuration database is in use by another program.</source>
        <translation>База данных конфигурации используется другой программой.</translation>
    </message>
    <message>
        <source>The cross hides the window and applies the settings; 
start the program again to bring the window back. 
To quit, press Ctrl+Q or use &quot;Quit&quot; of its launcher.</source>
        <translation>Крестик скрывает окно и применяет настройки; 
чтобы вернуть окно, запустите программу снова. 
Выход: Ctrl+Q или «Выход» в меню её значка.</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>Edit profile</source>
        <translation>Изменить профиль</translation>
    </message>
    <message>
        <source>Macros name</source>
        <translation>Имя макроса</translation>
    </message>
    <message>
        <source>Select software</source>
        <translation>Выберите программу</translation>
    </message>
</context>
<context>
    <name>ProfileDialog</name>
    <message>
        <source>Create profile</source>
        <translation>Создать профиль</translation>
    </message>
    <message>
        <source>Profile name</source>
        <translation>Имя профиля</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>Software</source>
        <translation>Программа</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Enter profile name&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Введите имя профиля&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>Script</name>
    <message>
        <source>Mouse script example</source>
        <translation>Пример скрипта для мыши</translation>
    </message>
    <message>
        <source>Keyboard script example</source>
        <translation>Пример скрипта для клавиатуры</translation>
    </message>
    <message>
        <source>OS script example</source>
        <translation>Пример скрипта для системы</translation>
    </message>
    <message>
        <source>Script too long: %1 bytes, at most %2 can be run</source>
        <translation>Скрипт слишком длинный: %1 байт, максимум %2</translation>
    </message>
    <message>
        <source>Script ok! Execution time(ms): </source>
        <translation>Проверка пройдена! Время выполнения (мс): </translation>
    </message>
    <message>
        <source>The engine library is missing: scripts cannot be tested.</source>
        <translation>Библиотека движка не найдена: проверить скрипт невозможно.</translation>
    </message>
    <message>
        <source>The test program vornik_check is missing.</source>
        <translation>Не найдена программа проверки vornik_check.</translation>
    </message>
    <message>
        <source>Script execution error!</source>
        <translation>Ошибка выполнения скрипта!</translation>
    </message>
    <message>
        <source>Scripts cannot run: no Python runtime was found. Install Python 3.11, 32-bit (from python.org), or put a Python 3.11 runtime (python311.dll with its standard library) next to vornik.exe.</source>
        <translation>Скрипты не могут выполняться: среда Python не найдена. Установите Python 3.11, 32-bit (с сайта python.org) или положите среду Python 3.11 (python311.dll со стандартной библиотекой) рядом с vornik.exe.</translation>
    </message>
    <message>
        <source>Scripts cannot run: no Python runtime was found. Install Python 3.11 (the libpython3.11 package), or put libpython3.11.so.1.0 next to the vornik program.</source>
        <translation>Скрипты не могут выполняться: среда Python не найдена. Установите Python 3.11 (пакет libpython3.11) или положите libpython3.11.so.1.0 рядом с программой vornik.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Script running: %1 s</source>
        <translation>Скрипт выполняется: %1 с</translation>
    </message>
    <message>
        <source>Script stopped after %1 s, no error until then</source>
        <translation>Скрипт остановлен через %1 с, ошибок до этого не было</translation>
    </message>
</context>
<context>
    <name>ScriptDialog</name>
    <message>
        <source>Python script</source>
        <translation>Скрипт на Python</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:400;&quot;&gt;Preset&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:400;&quot;&gt;Шаблон&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Autostart cannot be switched: the engine library %1 could not be loaded. Buttons do nothing until it loads; installing the program again may help.</source>
        <translation>Автозапуск нельзя переключить: библиотеку движка %1 не удалось загрузить. Пока она не загрузится, кнопки ничего не делают; может помочь повторная установка программы.</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Software version:</source>
        <translation>Версия программы:</translation>
    </message>
    <message>
        <source>1.7</source>
        <translation>1.7</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Язык:</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Autostart:</source>
        <translation>Автозапуск:</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Выключен</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Включён</translation>
    </message>
</context>
<context>
    <name>Text</name>
    <message>
        <source>Text too long</source>
        <translation>Слишком длинный текст</translation>
    </message>
    <message>
        <source>The text has %1 characters; a button can paste at most %2.</source>
        <translation>В тексте %1 символов; кнопка может вставить не более %2.</translation>
    </message>
</context>
<context>
    <name>TextDialog</name>
    <message>
        <source>Copy text</source>
        <translation>Вставка текста</translation>
    </message>
    <message>
        <source>Copy Text</source>
        <translation>Текст для вставки</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
</TS>
