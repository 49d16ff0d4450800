/*
 * Builds and runs the program's main window: the adapter picker, the update and news area, the
 * tray icon with its monitoring menu, and the capture session. The constructor only lays out
 * widgets and wires signals; load() must follow, and it checks for a running copy, lists adapters,
 * starts the update check, restores the stored menu switches and creates the session. "OK,Hide"
 * stores the chosen adapter and starts the 100 ms restart timer, which starts the session if it is
 * stopped. The session's stopped signal then decides what happens next, from the closing_ and
 * restartAfterStop_ flags: finish closing, start again, or report the failure.
 */
#include "clipsnare/main_window.h"

#include "capture/adapter_list.h"
#include "capture/capture_rights.h"
#include "capture/default_adapter.h"
#include "capture/pktwell_loader.h"
#include "clipsnare/about_box.h"
#include "clipsnare/news_window.h"
#include "clipsnare/offer_window_registry.h"
#include "config/setting_keys.h"
#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/colour.h"
#include "controls/design_names.h"
#include "controls/placement.h"
#include "controls/plain_text.h"
#include "controls/tray_icon.h"
#include "desktop/message_box.h"
#include "monitor/capture_session.h"
#include "numbers/pseudo_random.h"
#include "platform/single_instance.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace clipsnare {

namespace {

// The title bar and the tray tooltip each carry their own text; the tray tooltip also gets a
// waiting-links count added in load().
const QString kCaption = QStringLiteral("Vexlund Clipsnare 2.00 Beta");
const QString kTrayTooltip = QStringLiteral("Vexlund Clipsnare 1.00 Running....");

// Creates a label with word wrap on, so long hint text breaks across lines instead of widening the
// fixed-width window.
QLabel *wrappedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Flips what the store holds for a switch (a value other than 0 counts as
// on, as the check mark shows it); the new state.
bool flipStoredSwitch(config::SettingKey key)
{
    // A stored 0 becomes "1" and any other stored value becomes "0", so two flips in a row return
    // the switch to where it started.
    const bool on = config::ReadSettingNumber(key) == 0;
    config::WriteSetting(key, on ? "1" : "0");
    return on;
}

} // namespace

// foundLinks_ is built in the initializer list from downloads_, so downloads_ must be declared
// before foundLinks_ in the class, and it is.
MainWindow::MainWindow(capture::Pktwell &library, config::OwnConnections &own, const config::DeploymentConfig &config,
                       QWidget *parent)
    : QWidget(parent), downloads_(own), library_(library), own_(own), config_(config),
      foundLinks_(std::make_unique<OfferWindowRegistry>(downloads_, own, config))
{
    setWindowTitle(kCaption);
    setWindowIcon(controls::applicationIcon());

    icon_ = new QLabel;
    icon_->setPixmap(controls::applicationIcon().pixmap(48, 48));
    auto *name = new QLabel("Vexlund Clipsnare");
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto *title = new QVBoxLayout;
    title->setSpacing(0);
    title->addWidget(name);
    title->addWidget(new QLabel("Finds the video and MP3 links your browser asks for."));
    adapterCaption_ = new QLabel("Choose Your Internet Adapter : ");
    adapterList_ = new QComboBox;
    adapterList_->setMinimumWidth(260);
    adapterList_->setPlaceholderText("(no adapter chosen)");
    adapterList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    okHideButton_ = new controls::Button("OK,Hide");
    settingsButton_ = new controls::Button("Settings");
    mediaLibraryButton_ = new controls::Button("Media Library");
    aboutButton_ = new controls::Button("About Us");
    for (controls::Button *b : {okHideButton_, settingsButton_, mediaLibraryButton_, aboutButton_})
        b->setMinimumSize(96, 28);
    browseHint_ = wrappedLabel("Click Ok,Hide and browse to the page containing your video using your browser...");
    servicesHeading_ = new QLabel("ONLiNE SERVICES");
    QFont heading = servicesHeading_->font();
    heading.setBold(true);
    servicesHeading_->setFont(heading);
    updateCaption_ = new QLabel("Checking For Update >");
    updateLine_ = new QLabel("Loading Updates....");
    newsLine_ = new QLabel("Loading News....");
    servicesText_ = new QPlainTextEdit;
    servicesText_->setReadOnly(true);
    servicesText_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The work buffer is a hidden child of the window and never appears in any layout.
    workBuffer_ = new QPlainTextEdit(this);
    workBuffer_->hide();

    // The services text lies over the whole services area: once filled it covers the
    // update lines.
    auto *lines = new QWidget;
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->addWidget(updateCaption_);
    linesLayout->addWidget(updateLine_);
    linesLayout->addWidget(newsLine_);
    linesLayout->addStretch();
    // Page 0 holds the update lines and page 1 the news text; showUpdateResult switches to page 1
    // only when news arrives.
    servicesArea_ = new QStackedWidget;
    servicesArea_->addWidget(lines);
    servicesArea_->addWidget(servicesText_);
    // The height is fixed at 96 so that swapping pages never changes the height of the window.
    servicesArea_->setFixedHeight(96);
    auto *services = new QGroupBox;
    auto *servicesLayout = new QVBoxLayout(services);
    servicesLayout->addWidget(servicesHeading_);
    servicesLayout->addWidget(servicesArea_, 1);

    auto *header = new QHBoxLayout;
    header->addWidget(icon_);
    header->addLayout(title, 1);
    auto *adapter = new QHBoxLayout;
    adapter->addWidget(adapterCaption_);
    adapter->addWidget(adapterList_, 1);
    auto *buttons = new QHBoxLayout;
    for (controls::Button *b : {okHideButton_, settingsButton_, mediaLibraryButton_, aboutButton_})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addLayout(adapter);
    layout->addLayout(buttons);
    layout->addWidget(browseHint_);
    layout->addWidget(services);
    // The width is fixed at 540 and the height is taken from the finished layout, so this call has
    // to come after every widget has been added.
    setFixedSize(540, sizeHint().height());

    updateCaptionTicker_ = new QTimer(this);
    updateCaptionTicker_->setInterval(1000);
    updatePoll_ = new QTimer(this);
    updatePoll_->setInterval(1000);
    monitorRestart_ = new QTimer(this);
    // The interval is only a short delay: restartIfStopped stops the timer on its first tick, so
    // each start() produces a single attempt.
    monitorRestart_->setInterval(100);
    tray_ = new controls::TrayIcon(this);

    trayMenu_ = new QMenu("Main", this);
    showWindowAction_ = trayMenu_->addAction("Show Window");
    // The separators are kept in a list so that the Settings popup can hide them together with
    // Quit and Show Window.
    separators_ << trayMenu_->addSeparator();
    mediaLibraryAction_ = trayMenu_->addAction("Media Library");
    foundLinksAction_ = trayMenu_->addAction("Found Links");
    separators_ << trayMenu_->addSeparator();
    mp3Action_ = trayMenu_->addAction("Monitor MP3 Files");
    flvAction_ = trayMenu_->addAction("Monitor FLV Files");
    forcedAction_ = trayMenu_->addAction("Forced Clipsnare");
    mediaAction_ = trayMenu_->addAction("Monitor MP4/WebM/M4A");
    streamsAction_ = trayMenu_->addAction("Monitor HLS/DASH");
    separators_ << trayMenu_->addSeparator();
    enableAction_ = trayMenu_->addAction("Enable Software");
    separators_ << trayMenu_->addSeparator();
    browserAction_ = trayMenu_->addAction("Start Browser For HTTPS Links");
    separators_ << trayMenu_->addSeparator();
    quitAction_ = trayMenu_->addAction("Quit Program");
    for (QAction *a : {mp3Action_, flvAction_, forcedAction_, mediaAction_, streamsAction_, enableAction_})
        a->setCheckable(true);
    // "Enable Software" starts checked every time and is not read from or written to the settings
    // store.
    enableAction_->setChecked(true);

    connect(okHideButton_, &QPushButton::clicked, this, &MainWindow::okHide);
    // Settings opens on mouseReleased instead of clicked, so the popup appears as the button is
    // let go.
    connect(settingsButton_, &controls::Button::mouseReleased, this, &MainWindow::openSettingsPopup);
    connect(mediaLibraryButton_, &QPushButton::clicked, this, [this] {
        if (openMediaLibrary_)
            openMediaLibrary_();
    });
    connect(aboutButton_, &QPushButton::clicked, this, [this] {
        AboutBox about(config_, this);
        about.exec();
    });
    connect(updateCaptionTicker_, &QTimer::timeout, this, &MainWindow::tickUpdateCaption);
    connect(updatePoll_, &QTimer::timeout, this, &MainWindow::pollUpdateCheck);
    connect(monitorRestart_, &QTimer::timeout, this, &MainWindow::restartIfStopped);
    connect(tray_, &controls::TrayIcon::mouseMessage, this, &MainWindow::onTrayMessage);
    connect(showWindowAction_, &QAction::triggered, this, [this] {
        if (isMinimized())
            showNormal();
        show();
        raise();
        activateWindow();
    });
    // The menu item clicks the button, so both go through the same media library opener.
    connect(mediaLibraryAction_, &QAction::triggered, mediaLibraryButton_, &QPushButton::click);
    // A click toggles the check mark first; the handlers then set it from
    // what they store. "Enable Software" only toggles.
    connect(flvAction_, &QAction::triggered, this, &MainWindow::toggleFlvMonitoring);
    connect(forcedAction_, &QAction::triggered, this, &MainWindow::toggleForcedMode);
    connect(mp3Action_, &QAction::triggered, this, &MainWindow::toggleMp3Monitoring);
    connect(mediaAction_, &QAction::triggered, this, &MainWindow::toggleMediaMonitoring);
    connect(streamsAction_, &QAction::triggered, this, &MainWindow::toggleStreamMonitoring);
    connect(foundLinksAction_, &QAction::triggered, foundLinks_.get(), &OfferWindowRegistry::showList);
    connect(quitAction_, &QAction::triggered, this, &MainWindow::quitProgram);
    connect(browserAction_, &QAction::triggered, this, &MainWindow::startBrowserForHttps);
    browserSession_ = new browser::BrowserSession(this);
    // The browser's key log stops with it: monitoring goes on without.
    connect(browserSession_, &browser::BrowserSession::ended, this, &MainWindow::restartMonitoring);
    controls::setDesignNames({
        {adapterCaption_, "Label1"},
        {adapterList_, "Combo1"},
        {okHideButton_, "y"},
        {settingsButton_, "Button1"},
        {mediaLibraryButton_, "Button4"},
        {aboutButton_, "Command2"},
        {browseHint_, "Label2"},
        {servicesHeading_, "Label8"},
        {updateCaption_, "Label9"},
        {updateLine_, "Label5"},
        {newsLine_, "Label6"},
        {servicesText_, "Text2"},
        {workBuffer_, "Text1"},
        {icon_, "Image1"},
        {updateCaptionTicker_, "Timer1"},
        {updatePoll_, "Timer3"},
        {monitorRestart_, "Timer9"},
        {tray_, "tray"},
        {trayMenu_, "mnumain"},
        {showWindowAction_, "mnuwindow"},
        {mediaLibraryAction_, "mnuMedialib"},
        {mp3Action_, "mnmp3"},
        {flvAction_, "mnuclipsnare"},
        {forcedAction_, "mnuforce"},
        {enableAction_, "mnumonitor"},
        {quitAction_, "mnuexit"},
        {browserAction_, "mnubrowser"},
        {foundLinksAction_, "mnufoundlinks"},
        {mediaAction_, "mnumedia"},
        {streamsAction_, "mnustreams"},
    });
    controls::makeLabelsPlain(this);
}

MainWindow::~MainWindow() = default;

bool MainWindow::load()
{
    // The update address takes the generator's first value, before any seeding.
    servers_ = updates::SetUpServers(config_, numbers::PseudoRandom::shared().next());

    instance_ = std::make_unique<platform::SingleInstance>(QStringLiteral("clipsnare"));
    // If another copy holds the name, this copy asks it to come forward, tells the user, and
    // load() returns false so the program ends.
    if (!instance_->acquire()) {
        // The running copy may sit in the tray: its window comes forward.
        platform::SingleInstance::askRunningCopyToShow(QStringLiteral("clipsnare"));
        desktop::MessageBox::show(nullptr, {"Clipsnare is already running !", "Already Running",
                                            desktop::MessageBox::Icon::Information, desktop::MessageBox::Buttons::Ok});
        return false;
    }
    // Later starts of the program reach this copy through showRequested, which runs the same code
    // as "Show Window" (restore, raise, activate).
    connect(instance_.get(), &platform::SingleInstance::showRequested, showWindowAction_, &QAction::trigger);

    QString why;
    const std::optional<std::vector<capture::Adapter>> adapters = capture::listAdapters(library_, &why);
    // Only a loader failure is fatal; it is reported with the loader's error number as the box
    // title. Any other listing failure falls through to an empty list.
    if (!adapters && library_.loaderFailed()) {
        desktop::MessageBox::show(nullptr, {why, QString::number(library_.loaderErrorNumber()),
                                            desktop::MessageBox::Icon::Critical, desktop::MessageBox::Buttons::Ok});
        return false;
    }
    // Adapters that cannot be listed leave the list empty; the window opens.
    fillAdapters(adapters.value_or(std::vector<capture::Adapter>{}));

    // Events are processed between the slower steps so the window keeps painting while load() is
    // running.
    QCoreApplication::processEvents();
    tray_->create(kTrayTooltip, windowIcon());
    // Links beyond the windows on the screen wait; the tray says how many.
    connect(foundLinks_.get(), &OfferWindowRegistry::waitingChanged, this, [this](int waiting) {
        tray_->setTooltip(waiting > 0 ? kTrayTooltip + QStringLiteral(" (%1 links waiting)").arg(waiting)
                                      : kTrayTooltip);
    });
    QCoreApplication::processEvents();
    // Seeding happens here, after servers_ has already taken its value at the top of load().
    numbers::PseudoRandom::shared().seedFromClock();
    QCoreApplication::processEvents();

    updateCheck_.start(servers_.updateAddress);
    updateCaptionTicker_->start();
    updatePoll_->start();

    // The check marks are restored before the session exists, so they are already in their stored
    // state when monitoring first starts.
    restoreSwitches();

    session_ = std::make_unique<monitor::CaptureSession>(library_, config_, *foundLinks_, own_);
    // The branches run in order: while closing, a stop always ends in finishClosing; a stop asked
    // for by restartMonitoring starts again through the restart timer and does not report even
    // when it failed; only other stops that failed are reported.
    connect(session_.get(), &monitor::CaptureSession::stopped, this, [this](bool failed, const QString &error) {
        if (closing_)
            finishClosing();
        else if (std::exchange(restartAfterStop_, false))
            monitorRestart_->start();
        else if (failed)
            showCaptureFailure(error);
    });
    connect(session_.get(), &monitor::CaptureSession::encryptedHostSeen, this, &MainWindow::tellEncryptedHost);
    return true;
}

void MainWindow::fillAdapters(const std::vector<capture::Adapter> &adapters)
{
    // adapters_ is kept in the same order as the combo entries, so a combo index can be used
    // directly as an index into adapters_.
    adapters_ = adapters;
    adapterList_->clear();
    for (const capture::Adapter &adapter : adapters)
        adapterList_->addItem(adapter.caption());
    // preselectedAdapter chooses the row to select from the adapter list and the previously stored
    // adapter.
    adapterList_->setCurrentIndex(capture::preselectedAdapter(adapters, capture::storedAdapter(adapters)));
}

void MainWindow::restoreSwitches()
{
    flvAction_->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorFlv) != 0);
    mp3Action_->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorMp3) != 0);
    mediaAction_->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorMedia) != 0);
    streamsAction_->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorStreams) != 0);
    // "Forced Clipsnare" can only be turned on while FLV monitoring is on; with FLV off it shows
    // unchecked, whatever UseForce holds.
    forcedAction_->setEnabled(flvAction_->isChecked());
    forcedAction_->setChecked(flvAction_->isChecked() && config::ReadSettingNumber(config::SettingKey::UseForce) != 0);
}

void MainWindow::okHide()
{
    const int index = adapterList_->currentIndex();
    // With no row chosen (index -1) or an index past the end, nullptr is stored instead of reading
    // outside adapters_.
    capture::storeAdapter(index >= 0 && index < static_cast<int>(adapters_.size())
                              ? &adapters_[static_cast<std::size_t>(index)]
                              : nullptr);
    library_.setCurrentAdapter(static_cast<int16_t>(index)); // a refused index keeps the current adapter
    // Monitoring does not start directly here; the restart timer fires shortly after and starts
    // the session only if it is stopped.
    monitorRestart_->start();
    // Without a notification area a hidden window could never come back:
    // it goes to the taskbar instead.
    if (controls::TrayIcon::available())
        hide();
    else
        showMinimized();
}

void MainWindow::restartIfStopped()
{
    monitorRestart_->stop();
    // A session that is still running is left alone, so extra ticks and repeated OK,Hide clicks do
    // not start it twice.
    if (session_ && session_->isStopped()) {
        // The encrypted-host notices begin a new run with each capture start.
        encryptedNotice_.newRun();
        // Read at each start: the browser launcher sets it for as long as
        // its browser runs.
        session_->setKeyLog(config::ReadSetting(config::SettingKey::KeyLogFile));
        session_->start();
    }
}

void MainWindow::tellEncryptedHost(const traffic::EncryptedHost &host)
{
    auto balloon = [this](const QString &text) {
        tray_->showBalloon({EncryptedNotice::kTitle, text, controls::TrayIcon::BalloonIcon::Information, 10000});
    };
    // A host that gets its own notice is shown at once; a host that does not may instead be
    // counted into a later summary.
    if (const std::optional<QString> text = encryptedNotice_.noticeFor(host.name)) {
        balloon(*text);
        return;
    }
    // Hosts held back this minute are summed up in one balloon at its end.
    if (const std::optional<qint64> due = encryptedNotice_.summaryDueIn(); due && !encryptedSummary_.isActive()) {
        encryptedSummary_.setSingleShot(true);
        encryptedSummary_.callOnTimeout(
            this,
            [this, balloon] {
                if (const std::optional<QString> summary = encryptedNotice_.takeSummary())
                    balloon(*summary);
            },
            Qt::SingleShotConnection);
        encryptedSummary_.start(static_cast<int>(*due));
    }
}

void MainWindow::showCaptureFailure(const QString &error)
{
    // When no adapter is selected, the message names "the adapter" rather than showing empty
    // quotes.
    const QString adapter =
        adapterList_->currentText().isEmpty() ? QStringLiteral("the adapter") : adapterList_->currentText();
    QString text;
    // wasOpened separates a capture that stopped while running from one that never opened; only
    // the second kind gets the capture-rights hint.
    if (session_->wasOpened()) {
        text = QStringLiteral("Monitoring on \"%1\" stopped: %2").arg(adapter, error);
    } else {
        text = QStringLiteral("Monitoring could not start on \"%1\": %2").arg(adapter, error);
        if (const QString hint = capture::captureRightsHintFor(error); !hint.isEmpty())
            text += "\n\n" + hint;
    }
    // The balloon shows just the raw error, while the message box below shows the full text with
    // the adapter name and any hint.
    tray_->showBalloon({"Monitoring stopped", error, controls::TrayIcon::BalloonIcon::Error, 10000});
    show();
    raise();
    desktop::MessageBox::show(
        this, {text, "Monitoring Stopped", desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

void MainWindow::tickUpdateCaption()
{
    // Each tick, nextUpdateCaption derives the next caption from the one currently shown.
    updateCaption_->setText(updates::nextUpdateCaption(updateCaption_->text()));
}

// Polls the update check once a second; its result is shown once.
void MainWindow::pollUpdateCheck()
{
    // The timer is stopped first and started again only while there is no result, so once a result
    // arrives it is shown once and polling ends.
    updatePoll_->stop();
    if (!updateCheck_.result()) {
        updatePoll_->start();
        return;
    }
    showUpdateResult(*updateCheck_.result());
}

void MainWindow::showUpdateResult(const updates::UpdateResult &result)
{
    using Reply = updates::UpdateResult::Reply;
    switch (result.reply) {
    // NothingNew returns early, which skips the manual-update warning and the news handling below.
    case Reply::NothingNew:
        newsLine_->setText("No Latest News Available...");
        updateLine_->setText("No Latest Versions Yet...");
        updateCaption_->setText("No New Updates Available...");
        return;
    case Reply::Unreachable:
        updateCaption_->setText("Connection Error...");
        break;
    case Reply::TimedOut:
        updateCaption_->setText("The update server did not answer in time...");
        break;
    case Reply::Answered:
        // A hidden caption can still appear again below, in red, when a manual update is needed.
        updateCaption_->hide();
        break;
    }
    if (result.manualUpdateNeeded) {
        updateCaption_->show();
        QPalette p = updateCaption_->palette();
        p.setColor(QPalette::WindowText, controls::colourOf(controls::kPureRed));
        updateCaption_->setPalette(p);
        updateCaption_->setText("Please Update Manually...");
    }
    if (!result.news)
        return;
    servicesText_->setPlainText(updates::newsBoxText(*result.news));
    servicesArea_->setCurrentWidget(servicesText_);
    // The news window has no parent and is tracked through a QPointer, so newsWindow() returns
    // null after it has been deleted.
    if (result.news->newVersion) {
        newsWindow_ = new NewsWindow(config_);
        newsWindow_->showNews(updates::newsBoxText(*result.news));
        controls::placeBeside(newsWindow_, this);
        newsWindow_->show();
    }
}

QList<QAction *> MainWindow::hiddenInSettingsPopup() const
{
    // The returned list is Quit, Show Window and every separator recorded in the constructor.
    return QList<QAction *>{quitAction_, showWindowAction_} + separators_;
}

void MainWindow::openSettingsPopup()
{
    for (QAction *a : hiddenInSettingsPopup())
        a->setVisible(false);
    // enableAction_ becomes the popup's default item only while the popup is open; the aboutToHide
    // handler below clears it again.
    trayMenu_->setDefaultAction(enableAction_);
    // The restoring handler is single-shot, so each popup adds exactly one connection, and the
    // items hidden above reappear for the next tray menu.
    connect(
        trayMenu_, &QMenu::aboutToHide, this,
        [this] {
            for (QAction *a : hiddenInSettingsPopup())
                a->setVisible(true);
            trayMenu_->setDefaultAction(nullptr);
        },
        Qt::SingleShotConnection);
    trayMenu_->popup(QCursor::pos());
    emit settingsPopupShown();
}

void MainWindow::onTrayMessage(int message)
{
    // Only button-up messages for the left or right button open the menu; every other message is
    // ignored.
    if (message == controls::TrayIcon::kLeftButtonUp || message == controls::TrayIcon::kRightButtonUp)
        tray_->popupMenu(this, trayMenu_);
    QCoreApplication::processEvents();
}

void MainWindow::toggleFlvMonitoring()
{
    const bool on = flipStoredSwitch(config::SettingKey::MonitorFlv);
    // The FLV switch also controls "Forced Clipsnare": it is enabled with FLV, and its check mark
    // is restored from UseForce only while FLV is on.
    flvAction_->setChecked(on);
    forcedAction_->setEnabled(on);
    forcedAction_->setChecked(on && config::ReadSettingNumber(config::SettingKey::UseForce) != 0);
}

void MainWindow::toggleForcedMode()
{
    forcedAction_->setChecked(flipStoredSwitch(config::SettingKey::UseForce));
}

void MainWindow::toggleMp3Monitoring()
{
    mp3Action_->setChecked(flipStoredSwitch(config::SettingKey::MonitorMp3));
}

void MainWindow::toggleMediaMonitoring()
{
    mediaAction_->setChecked(flipStoredSwitch(config::SettingKey::MonitorMedia));
    // Only the media and stream switches tell a running session to re-read its switches; the FLV,
    // MP3 and forced switches are only stored.
    if (session_)
        session_->followSwitches();
}

void MainWindow::toggleStreamMonitoring()
{
    streamsAction_->setChecked(flipStoredSwitch(config::SettingKey::MonitorStreams));
    if (session_)
        session_->followSwitches();
}

void MainWindow::startBrowserForHttps()
{
    const QString title = QStringLiteral("Start Browser For HTTPS Links");
    // The lambda captures title by reference; it is only called within this function, while title
    // still exists.
    auto tell = [&](const QString &text) {
        desktop::MessageBox::show(this, {text, title, desktop::MessageBox::Icon::Exclamation});
    };
    QString why;
    const std::optional<browser::Browser> chosen = browser::defaultBrowser(&why);
    if (!chosen) {
        tell(why);
        return;
    }
    // A browser that runs already takes a new start over itself, without
    // the key log.
    if (browserSession_->running() || browser::isRunning(*chosen)) {
        tell(QStringLiteral("Close %1 first, then choose this again").arg(chosen->name));
        return;
    }
    QString text = QStringLiteral("Start %1 with a key log? Clipsnare then finds the video and audio links inside its "
                                  "HTTPS connections.\n\nThe key log lets whoever reads it decrypt what %1 sends, "
                                  "passwords included: it is readable by you alone and removed when %1 ends.")
                       .arg(chosen->name);
    if (chosen->family == browser::Family::Firefox)
        text += QStringLiteral("\n\nFirefox's HTTP/3 connections may stay hidden: HTTP/3 cannot be switched off "
                               "for one start.");
    const desktop::MessageBox::Answer answer = desktop::MessageBox::show(
        this, {text, title, desktop::MessageBox::Icon::Question, desktop::MessageBox::Buttons::YesNo});
    if (answer != desktop::MessageBox::Answer::Yes)
        return;
    // If the browser fails to start, the reason is shown and monitoring is not restarted.
    if (!browserSession_->start(*chosen, &why)) {
        tell(why);
        return;
    }
    // Restarting lets the session pick up the key log path, which restartIfStopped reads at every
    // start.
    restartMonitoring();
}

// A running capture takes the key log setting anew: it stops and starts.
void MainWindow::restartMonitoring()
{
    // A stopped session is left alone, since its next start reads the key log setting anyway; a
    // running one is stopped with the flag set so that the stopped handler starts it again.
    if (session_ && !session_->isStopped()) {
        restartAfterStop_ = true;
        session_->stop();
    }
}

void MainWindow::quitProgram()
{
    // The tray icon is removed before quitRequested is emitted.
    tray_->remove();
    emit quitRequested();
}

// Closing asks the capture to stop and waits, without blocking, until it
// has closed the adapter; only then is the capture library terminated.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // The event is always accepted; the closing_ guard makes a second close while the stop is
    // still pending do nothing.
    event->accept();
    if (closing_)
        return;
    closing_ = true;
    // Stopping the timers first keeps a queued restart tick from starting the session again during
    // shutdown.
    updateCaptionTicker_->stop();
    updatePoll_->stop();
    monitorRestart_->stop();
    tray_->remove();
    if (session_ && !session_->isStopped())
        session_->stop(); // finishClosing follows its stopped()
    else
        finishClosing();
}

void MainWindow::finishClosing()
{
    // The capture library is terminated only here, after the session has stopped or was never
    // running, and closed() follows it.
    library_.terminate();
    QCoreApplication::processEvents();
    emit closed();
}

} // namespace clipsnare
