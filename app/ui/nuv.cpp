// Main window: start-up, the engine host and tray, the form, page switching, dragging,
// outline and blur, and the model list with its buttons.

#include "nuv.h"

#include "action_dialog.h"
#include "backup_restore.h"
#include "combo_widgets.h"
#include "data_dir.h"
#include "item_roles.h"
#include "model_file.h"
#include "page_rules.h"
#include "start_options.h"
#include "system_window.h"
#include "ui_main_dialog.h"
#include "window_placement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGraphicsBlurEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#ifndef VORNIK_SITE_URL
// The build may define its own address; it has to be a string literal, because siteAddress() wraps
// it in QStringLiteral.
#define VORNIK_SITE_URL "https://www.example.org/"
#endif

// Page switching replaces a button's whole style sheet with one of these two strings, so each has
// to carry the normal and the pressed look.
const QString Nuv::currentPageStyle =
    QStringLiteral("QPushButton {background-color: #9eebe6;border: 0px;}QPushButton:pressed "
                   "{background-color: rgb(0, 165, 168);border: 0px;}");
const QString Nuv::otherPageStyle =
    QStringLiteral("QPushButton {background-color: rgba(0,0,0,0);border: 0px;}QPushButton:pressed "
                   "{border: 0px;background-color: rgb(0, 65, 68);}");

// Members are set up in the order of their declaration: ui comes before profiles_ and macros_,
// which copy or bind it. The widgets inside it exist only after setupUi(), so the constructors of
// the two pages must not touch the form. A failed step sets startFailure_ and returns early, which
// leaves later members such as blur_ and tray_ null.
Nuv::Nuv(const QString& programDir) : QDialog(nullptr), ui(new Ui::MainDialog) {
    programDir_ = programDir.isEmpty() ? programDirectory(QCoreApplication::applicationFilePath())
                                       : programDir;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    ui->setupUi(this);
    // The cross hides the window instead of closing it; on_min() also starts the engine.
    connect(ui->button_close, &QPushButton::pressed, this, &Nuv::on_min);
    connect(ui->list_keys, &QListWidget::itemClicked, this, &Nuv::on_key_action);
    connect(ui->list_keys, &QListWidget::itemSelectionChanged, this, &Nuv::on_key_info);
    connect(ui->button_sel_page0, &QPushButton::pressed, this, &Nuv::on_home_setup);
    connect(ui->button_sel_page1, &QPushButton::pressed, this, &Nuv::on_buttons_setup);
    connect(ui->button_sel_page2, &QPushButton::pressed, this, &Nuv::on_macros_setup);
    connect(ui->button_add_macro, &QPushButton::pressed, this, &Nuv::on_button_add_macro);
    connect(ui->button_del_macro, &QPushButton::pressed, this, &Nuv::on_button_del_macro);
    connect(ui->button_rec_macro, &QPushButton::pressed, this, &Nuv::on_button_rec_macro);
    // This signal also comes when code changes the selection, not only on a click, so filling or
    // clearing the list can reach on_select_macro().
    connect(ui->list_macros, &QListWidget::itemSelectionChanged, this, &Nuv::on_select_macro);
    connect(ui->button_settings, &QPushButton::pressed, this, &Nuv::on_settings);
    connect(ui->button_script_macro, &QPushButton::pressed, this, &Nuv::on_button_script_macro);
    // activated comes only from a choice by the user, so setting the current row in code does not
    // reload the lists or save the settings.
    connect(ui->combo_model, QOverload<int>::of(&QComboBox::activated), this,
            &Nuv::on_choose_model);
    connect(ui->combo_profile, QOverload<int>::of(&QComboBox::activated), this,
            &Nuv::on_choose_profile);
    connect(ui->button_url, &QPushButton::pressed, this, &Nuv::on_url);
    connect(ui->button_import, &QPushButton::pressed, this, &Nuv::on_button_imp_profile);
    connect(ui->button_export, &QPushButton::pressed, this, &Nuv::on_button_exp_profile);

    installComboView(ui->combo_model);
    installComboView(ui->combo_profile);

    ui->list_keys->hide();
    ui->text_action->hide();

    // On the application object the filter sees the events of all widgets, which is how plain
    // labels can act as page buttons. It is installed after setupUi() because eventFilter() reads
    // the form's pointers.
    qApp->installEventFilter(this);
    new WindowPlacement(this);

    // Set before the database is opened, so that a busy report from any later step of start-up
    // already finds its listener.
    db_.setBusyListener([this] { on_database_busy(); });
    dataDir_ = dataDirectoryFor(programDir_);
    // An interrupted restore is put right before a missing database could be seeded anew.
    backup::recoverInterrupted(dataDir_);
    if (!prepareDataDirectory(programDir_, dataDir_)) {
        qInfo("data folder not prepared: %s", qUtf8Printable(dataDir_));
        startFailure_ = noDatabase;
        return;
    }
    if (db_.initDatabase(dataDir_) != 0) {
        startFailure_ = noDatabase;
        return;
    }

    engine_.load(programDir_);

    settings_ = createSettingsDialog();
    // The settings come first: loadModelList() looks up the saved model name and languageCode()
    // returns the saved language.
    loadSettings();
    loadModelList();
    loadLanguage(languageCode());
    handSettingsState(engine_.getRun());

    // Without a model there is nothing to assign keys to, so start-up ends before the outline, the
    // tray and the lists are made.
    if (buildModelButtons() < 0) {
        startFailure_ = noModel;
        return;
    }

    applyOutline();
    createTray();

    loadProfileList(-1);
    loadMacroList(-1);
}

Nuv::~Nuv() {
    // The filter goes first, since eventFilter() reads ui, which is deleted below. The widgets
    // themselves are children of the window and outlive this body, as do profiles_ and macros_,
    // whose destructors therefore must not use the form.
    qApp->removeEventFilter(this);
    delete settings_;
    settings_ = nullptr;
    // Stops the engine whether or not it runs, releases the tables, unloads the library.
    engine_.unload();
    delete ui;
}

// The title is read after retranslateUi() has set it in the new language, and escaped because the
// label shows rich text. quitAction_ is null until createTray() has run.
void Nuv::retranslate() {
    ui->retranslateUi(this);
    ui->label_info->setText(QStringLiteral("<html><head/><body><p><span style=\" "
                                           "font-size:12pt;\">%1</span></p></body></html>")
                                .arg(windowTitle().toHtmlEscaped()));
    // The tray's entry follows a language chosen later in the settings too.
    if (quitAction_) quitAction_->setText(tr("&Quit"));
}

// --- start-up

void Nuv::startShown(const QStringList& arguments) {
    show();
    showFirstRunHint();
    // on_min() also starts the engine, so a minimised start goes straight to work.
    if (minimiseRequested(arguments)) on_min();
}

void Nuv::showFirstRunHint() {
    if (settingsValues_.hintLevel >= 4) return;
    // Saved before the hint opens, so it counts as shown even if the program ends while it is
    // open. A stored level of 2 becomes 4 here, and the next start returns at the check above.
    settingsValues_.hintLevel = 4;
    saveSettings();
    // Centred on the window only once a window manager has placed it.
    WindowPlacement::waitUntilPlaced(this);
    // Without a tray, hiding leaves no icon to come back by or to quit from.
    const QString text =
        QSystemTrayIcon::isSystemTrayAvailable()
            ? tr("To autostart the program, please set option \nin the settings. To apply "
                 "modified settings, \nminimize the program to tray by clicking on the cross.")
            : tr("The cross hides the window and applies the settings; \nstart the program again "
                 "to bring the window back. \nTo quit, press Ctrl+Q or use \"Quit\" of its "
                 "launcher.");
    Action hint(this, tr("Hint!"), text, false);
    whileBlurred([&] { hint.exec(); });
}

bool Nuv::nativeEvent(const QByteArray& eventType, void* message, long* result) {
    // Requests that arrive as native messages use the same slots as the callbacks given to
    // record.publish() in main(). Returning true keeps Qt from handling the message further.
    switch (sys::recordRequest(message)) {
    case sys::RecordRequest::restore:
        on_restore();
        return true; // result stays 0
    case sys::RecordRequest::quit:
        on_close(); // the event loop ends once the message is answered
        return true;
    case sys::RecordRequest::none:
        break;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

// --- engine host and tray

void Nuv::on_min() {
    sys::beforeHidingToTray(this);
    hide();
    // A failed start leaves engineWanted_ true, and on_busy_probe() then tries again once the
    // database can be read, provided the window is still hidden.
    engineWanted_ = !engine_.restartEngine(db_);
}

namespace {
constexpr int kBusyProbeMs = 500;
}

void Nuv::on_database_busy() {
    if (!busyProbe_) {
        busyProbe_ = new QTimer(this);
        busyProbe_->setInterval(kBusyProbeMs);
        connect(busyProbe_, &QTimer::timeout, this, &Nuv::on_busy_probe);
    }
    // A running timer means this busy spell has been announced: further failed reads add no second
    // message until on_busy_probe() stops the timer.
    if (busyProbe_->isActive()) return;
    // Started before the message is shown, so probing goes on inside the message's own event loop
    // and the lists may be reloaded while it is still open.
    busyProbe_->start();
    // Told from the event loop: the failed read may be in the middle of building a page.
    QTimer::singleShot(0, this, [this] {
        Action message(this, tr("Database busy"),
                       tr("The configuration database is in use by another program."), false);
        message.exec();
    });
}

void Nuv::on_busy_probe() {
    if (!db_.probeReadable()) return;
    // Stopped before the reload, not after it: if a read below finds the database busy again,
    // on_database_busy() must see an idle timer to start a new round, and a later stop() would end
    // that round at once.
    busyProbe_->stop();
    // Both ids are taken before either list is rebuilt, so the reload can ask for the same profile
    // and macro; -1 stands for none.
    const int macroId = macros_.currentMacroId();
    const qint64 profileId = profiles_.loadedProfileId();
    loadProfileList(profileId >= 0 ? static_cast<int>(profileId) : -1);
    loadMacroList(macroId);
    if (engineWanted_ && !isVisible()) engineWanted_ = !engine_.restartEngine(db_);
}

// The engine runs only while the window is hidden, so it stops before the window shows. Clearing
// engineWanted_ keeps a later probe from starting it behind the open window.
void Nuv::on_restore() {
    engineWanted_ = false;
    engine_.stopEngine();
    // This replaces the whole state, so a minimised or maximised flag is dropped as well.
    setWindowState(Qt::WindowActive);
    show();
    bringToFront();
}

void Nuv::bringToFront() {
    raise();
    activateWindow();
    sys::bringToFront(this);
}

// With a double-click interval of 400 ms, a Trigger at 0 ms toggles the window and a DoubleClick
// at 150 ms is swallowed. Where the tray reports only DoubleClick, lastTrigger_ is not valid and
// the double-click toggles.
void Nuv::icon_action(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) {
        lastTrigger_.start();
    } else if (reason == QSystemTrayIcon::DoubleClick) {
        // Its first click came as Trigger and has toggled already.
        if (lastTrigger_.isValid() && lastTrigger_.elapsed() <= qApp->doubleClickInterval()) {
            // One Trigger swallows one double-click at most; the next one without a Trigger of its
            // own toggles again.
            lastTrigger_.invalidate();
            return;
        }
    } else {
        return;
    }
    if (isVisible())
        on_min();
    else
        on_restore();
}

void Nuv::createTray() {
    const QIcon icon(QStringLiteral(":bg/img/logo.png"));
    setWindowIcon(icon);
    quitAction_ = new QAction(tr("&Quit"), this);
    // Ctrl+Q in the window quits too: on a desktop without a tray the menu is out of reach.
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setShortcutContext(Qt::WindowShortcut);
    // The same action belongs to the window and to the tray menu. Adding it to the window is what
    // lets its shortcut work while the menu is closed.
    addAction(quitAction_);
    connect(quitAction_, &QAction::triggered, this, &Nuv::on_close);
    trayMenu_ = new QMenu(this);
    trayMenu_->addAction(quitAction_);
    trayMenu_->setStyleSheet(QStringLiteral(
        "QMenu {background-color: #003333;border: 1px solid black;color: white;}QMenu::item "
        "{background-color: transparent;}QMenu::item:selected { background-color: #654321;}"));
    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, &Nuv::icon_action);
    tray_->setVisible(true);
}

// --- main window

void Nuv::showPage(int page) {
    ui->tab_page_holder->setCurrentIndex(page);
    // The order must match the pages of tab_page_holder: page 1 highlights button_sel_page1 and
    // resets the other two.
    QPushButton* const buttons[] = {ui->button_sel_page0, ui->button_sel_page1,
                                    ui->button_sel_page2};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setStyleSheet(i == page ? currentPageStyle : otherPageStyle);
}

void Nuv::on_home_setup() {
    showPage(0);
}

void Nuv::on_buttons_setup() {
    showPage(1);
}

void Nuv::on_macros_setup() {
    showPage(2);
}

QUrl Nuv::siteAddress() {
    return QUrl(QStringLiteral(VORNIK_SITE_URL));
}

void Nuv::on_url() {
    QDesktopServices::openUrl(siteAddress());
}

void Nuv::on_settings() {
    // Built anew each time, before the dialog opens, so that the dialog finds the current command
    // line.
    autostartCommand_ = autostartCommandLine();
    if (!settings_) return;
    const int result = whileBlurred([&] { return settings_->exec(); });
    if (result) applySettingsResult();
}

void Nuv::on_close() {
    // Must be set before close(), which calls closeEvent() at once; otherwise that would ignore
    // the event and hide the window to the tray.
    quitting_ = true;
    close();
    // Hiding never ends the program; this is the one way out.
    QCoreApplication::quit();
}

// Only Escape without modifiers is caught; other keys go on to QDialog.
void Nuv::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog and leave the program running without window or
    // engine: it acts like the close button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        on_min();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Nuv::closeEvent(QCloseEvent* event) {
    if (!quitting_) {
        // A close from outside (the window manager) goes to the tray like the close button.
        event->ignore();
        on_min();
        return;
    }
    QDialog::closeEvent(event);
}

// Called for every object in the GUI thread, so the cheap pointer comparisons matter. The labels
// count from 1 and the pages from 0: label_page3 shows page 2. Presses are not consumed here; the
// base class's answer is returned.
bool Nuv::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->label_info) {
        drag_.follow(this, event);
    } else if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui->label_page1)
            showPage(0);
        else if (watched == ui->label_page2)
            showPage(1);
        else if (watched == ui->label_page3)
            showPage(2);
    }
    return QDialog::eventFilter(watched, event);
}

void Nuv::applyOutline() {
    // The mask is cut for the window's size at this moment and does not follow a later resize.
    setMask(FramelessDialog::roundedMask(size(), 10));
    blur_ = new QGraphicsBlurEffect(this);
    // At radius 0 the effect would still paint the whole window through an offscreen picture
    // on every update: it only runs while it blurs, whoever sets the radius.
    connect(blur_, &QGraphicsBlurEffect::blurRadiusChanged, blur_,
            [this](qreal radius) { blur_->setEnabled(radius > 0); });
    // A new effect starts with a radius above 0, so it is set to 0 here. From then on setBlur(5)
    // enables the effect through the signal and setBlur(0) disables it.
    blur_->setBlurRadius(0);
    blur_->setEnabled(false);
    setGraphicsEffect(blur_);
}

void Nuv::setBlur(qreal radius) {
    // blur_ stays null when the constructor returned before applyOutline().
    if (blur_) blur_->setBlurRadius(radius);
}

// --- models

void Nuv::loadModelList() {
    QComboBox* combo = ui->combo_model;
    // Clearing, filling and choosing a row would each send change signals for a half-built list;
    // the blocker holds them back until the function returns.
    const QSignalBlocker blocker(combo);
    combo->clear();
    const QString dir = programDir_ + QStringLiteral("/models");
    QVector<QStringList> fileNames;
    for (const QString& fileName : modelFileNames(dir)) {
        const ModelFile model = readModelFile(dir, fileName);
        const int row = combo->count();
        combo->addItem(model.hasName ? model.name : fileName);
        // Only the values the file holds; the others stay empty.
        if (model.hasName) combo->setItemData(row, model.name, kModelNameRole);
        if (model.hasImage) combo->setItemData(row, model.image, kModelImageRole);
        if (model.hasLogo) combo->setItemData(row, model.logo, kModelLogoRole);
        // Key n is stored under its own role: a model with 3 keys uses kModelFirstKeyRole + 0 to +
        // 2, and the count role holds 3 so that buildModelButtons() knows where to stop.
        for (int n = 0; n < model.keys.size(); ++n)
            combo->setItemData(row, model.keys.at(n), kModelFirstKeyRole + n);
        // Any of its "name=" lines selects the file, even when a later one renames it.
        fileNames << model.names;
        combo->setItemData(row, model.keys.size(), kModelKeyCountRole);
    }
    // fileNames has one entry per row in the same order, so the index found in it is the combo
    // row. An empty folder leaves the row at -1, which buildModelButtons() reports as no model.
    if (combo->count() > 0) combo->setCurrentIndex(modelRowFor(fileNames, settingsValues_.model));
}

int Nuv::buildModelButtons() {
    QComboBox* combo = ui->combo_model;
    const int row = combo->currentIndex();
    // An empty key list is still passed on, so the buttons page is told that no model is chosen.
    if (row < 0) {
        profiles_.buildModelButtons({}, QPoint());
        return -1;
    }
    const QString image = combo->itemData(row, kModelImageRole).toString();
    const QString logo = combo->itemData(row, kModelLogoRole).toString();
    const int count = combo->itemData(row, kModelKeyCountRole).toInt();

    // The path is appended without a separator, so the picture paths in a model file have to begin
    // with a slash.
    auto pictureStyle = [this](const QString& path) {
        return QStringLiteral(" image: url(%1); ").arg(styleUrl(programDir_ + path));
    };
    ui->label_model_big->setStyleSheet(pictureStyle(logo));
    ui->image_model->setStyleSheet(pictureStyle(image));
    ui->image_model_home->setStyleSheet(pictureStyle(image));

    QStringList keys;
    // Keys beyond kModelButtonSlots stay in the item data but get no button.
    for (int n = 0; n < qMin(count, kModelButtonSlots); ++n)
        keys << combo->itemData(row, kModelFirstKeyRole + n).toString();
    profiles_.buildModelButtons(keys, ui->image_model->geometry().topLeft());
    return 0;
}

// The index is not needed, as the combo already stands on the chosen row. The saved text is the
// model's name, or its file name when it has none, and loadModelList() looks for it at the next
// start.
void Nuv::on_choose_model(int) {
    buildModelButtons();
    loadProfileList(-1);
    loadMacroList(-1);
    settingsValues_.model = ui->combo_model->currentText();
    saveSettings();
}

// --- the buttons page

void Nuv::loadProfileList(int id) {
    profiles_.loadProfileList(id);
}

// This is a row of the combo box, whereas loadProfileList() takes a profile id; the two must not
// be mixed up.
void Nuv::on_choose_profile(int index) {
    profiles_.chooseProfile(index);
}

void Nuv::on_button_add_profile() {
    profiles_.addProfile();
}

void Nuv::on_edit_profile(int row) {
    profiles_.editProfile(row);
}

void Nuv::on_button_del_profile() {
    profiles_.deleteProfile();
}

void Nuv::on_button() {
    profiles_.pressButton();
}

void Nuv::on_key_action(QListWidgetItem* pitem) {
    profiles_.keyAction(pitem);
}

void Nuv::on_key_info() {
    // A selection change alone never assigns anything.
}

void Nuv::on_select_action(int ikey_id) {
    profiles_.selectAction(ikey_id);
}

void Nuv::on_apply_action(int iaction_id) {
    profiles_.applyAction(iaction_id);
}

void Nuv::on_apply_macro(int imacro) {
    profiles_.applyMacro(imacro);
}

// --- the macros page

void Nuv::loadMacroList(int id) {
    macros_.loadMacroList(id);
}

// Also runs when the selection becomes empty, so there may be no current macro.
void Nuv::on_select_macro() {
    macros_.selectMacro();
}

void Nuv::on_button_add_macro() {
    macros_.addMacro();
}

void Nuv::on_button_del_macro() {
    macros_.deleteMacro();
}

// The button can be pressed only in the visible window, and on_restore() stops the engine before
// showing it, so recording does not compete with a running engine.
void Nuv::on_button_rec_macro() {
    macros_.recordMacro();
}

void Nuv::on_button_script_macro() {
    macros_.editScript();
}
