#include "clipsnare/main_window.h"

#include "capture/adapter_list.h"
#include "capture/capture_rights.h"
#include "capture/default_adapter.h"
#include "capture/pktwell_loader.h"
#include "clipsnare/about_box.h"
#include "clipsnare/offer_window_registry.h"
#include "clipsnare/news_window.h"
#include "config/setting_keys.h"
#include "controls/app_icon.h"
#include "controls/button.h"
#include "controls/colour.h"
#include "controls/placement.h"
#include "controls/plain_text.h"
#include "controls/tray_icon.h"
#include "monitor/capture_session.h"
#include "numbers/pseudo_random.h"
#include "desktop/message_box.h"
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

const QString kCaption = QStringLiteral("Vexlund Clipsnare 2.00 Beta");
const QString kTrayTooltip = QStringLiteral("Vexlund Clipsnare 1.00 Running....");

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
    const bool on = config::ReadSettingNumber(key) == 0;
    config::WriteSetting(key, on ? "1" : "0");
    return on;
}

} // namespace

frmMain::frmMain(capture::Pktwell &library, config::OwnConnections &own, const config::DeploymentConfig &config,
                 QWidget *parent)
    : QWidget(parent), downloads(own), library_(library), own_(own), config_(config),
      foundLinks_(std::make_unique<FoundLinkWindows>(downloads, own, config))
{
    setWindowTitle(kCaption);
    setWindowIcon(controls::applicationIcon());

    Image1 = new QLabel;
    Image1->setPixmap(controls::applicationIcon().pixmap(48, 48));
    auto *name = new QLabel("Vexlund Clipsnare");
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto *title = new QVBoxLayout;
    title->setSpacing(0);
    title->addWidget(name);
    title->addWidget(new QLabel("Finds the video and MP3 links your browser asks for."));
    Label1 = new QLabel("Choose Your Internet Adapter : ");
    Combo1 = new QComboBox;
    Combo1->setMinimumWidth(260);
    Combo1->setPlaceholderText("(no adapter chosen)");
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    y = new controls::Button("OK,Hide");
    Button1 = new controls::Button("Settings");
    Button4 = new controls::Button("Media Library");
    Command2 = new controls::Button("About Us");
    for (controls::Button *b : {y, Button1, Button4, Command2})
        b->setMinimumSize(96, 28);
    Label2 = wrappedLabel("Click Ok,Hide and browse to the page containing your video using your browser...");
    Label8 = new QLabel("ONLiNE SERVICES");
    QFont heading = Label8->font();
    heading.setBold(true);
    Label8->setFont(heading);
    Label9 = new QLabel("Checking For Update >");
    Label5 = new QLabel("Loading Updates....");
    Label6 = new QLabel("Loading News....");
    Text2 = new QPlainTextEdit;
    Text2->setReadOnly(true);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Text1 = new QPlainTextEdit(this);
    Text1->hide();

    // Text2 lies over the whole services area: once filled it covers the
    // update lines.
    auto *lines = new QWidget;
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->addWidget(Label9);
    linesLayout->addWidget(Label5);
    linesLayout->addWidget(Label6);
    linesLayout->addStretch();
    servicesArea_ = new QStackedWidget;
    servicesArea_->addWidget(lines);
    servicesArea_->addWidget(Text2);
    servicesArea_->setFixedHeight(96);
    auto *services = new QGroupBox;
    auto *servicesLayout = new QVBoxLayout(services);
    servicesLayout->addWidget(Label8);
    servicesLayout->addWidget(servicesArea_, 1);

    auto *header = new QHBoxLayout;
    header->addWidget(Image1);
    header->addLayout(title, 1);
    auto *adapter = new QHBoxLayout;
    adapter->addWidget(Label1);
    adapter->addWidget(Combo1, 1);
    auto *buttons = new QHBoxLayout;
    for (controls::Button *b : {y, Button1, Button4, Command2})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addLayout(adapter);
    layout->addLayout(buttons);
    layout->addWidget(Label2);
    layout->addWidget(services);
    setFixedSize(540, sizeHint().height());

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer3 = new QTimer(this);
    Timer3->setInterval(1000);
    Timer9 = new QTimer(this);
    Timer9->setInterval(100);
    tray = new controls::TrayIcon(this);

    mnumain = new QMenu("Main", this);
    mnuwindow = mnumain->addAction("Show Window");
    separators_ << mnumain->addSeparator();
    mnuMedialib = mnumain->addAction("Media Library");
    mnufoundlinks = mnumain->addAction("Found Links");
    separators_ << mnumain->addSeparator();
    mnmp3 = mnumain->addAction("Monitor MP3 Files");
    mnuclipsnare = mnumain->addAction("Monitor FLV Files");
    mnuforce = mnumain->addAction("Forced Clipsnare");
    mnumedia = mnumain->addAction("Monitor MP4/WebM/M4A");
    mnustreams = mnumain->addAction("Monitor HLS/DASH");
    separators_ << mnumain->addSeparator();
    mnumonitor = mnumain->addAction("Enable Software");
    separators_ << mnumain->addSeparator();
    mnubrowser = mnumain->addAction("Start Browser For HTTPS Links");
    separators_ << mnumain->addSeparator();
    mnuexit = mnumain->addAction("Quit Program");
    for (QAction *a : {mnmp3, mnuclipsnare, mnuforce, mnumedia, mnustreams, mnumonitor})
        a->setCheckable(true);
    mnumonitor->setChecked(true);

    connect(y, &QPushButton::clicked, this, &frmMain::y_Click);
    connect(Button1, &controls::Button::mouseReleased, this, &frmMain::Button1_MouseUp);
    connect(Button4, &QPushButton::clicked, this, [this] {
        if (openMediaLibrary_)
            openMediaLibrary_();
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        aboutus about(config_, this);
        about.exec();
    });
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(Timer3, &QTimer::timeout, this, &frmMain::Timer3_Timer);
    connect(Timer9, &QTimer::timeout, this, &frmMain::Timer9_Timer);
    connect(tray, &controls::TrayIcon::mouseMessage, this, &frmMain::tray_MouseMessage);
    connect(mnuwindow, &QAction::triggered, this, [this] {
        if (isMinimized())
            showNormal();
        show();
        raise();
        activateWindow();
    });
    connect(mnuMedialib, &QAction::triggered, Button4, &QPushButton::click);
    // A click toggles the check mark first; the handlers then set it from
    // what they store. "Enable Software" only toggles.
    connect(mnuclipsnare, &QAction::triggered, this, &frmMain::mnuclipsnare_Click);
    connect(mnuforce, &QAction::triggered, this, &frmMain::mnuforce_Click);
    connect(mnmp3, &QAction::triggered, this, &frmMain::mnmp3_Click);
    connect(mnumedia, &QAction::triggered, this, &frmMain::mnumedia_Click);
    connect(mnustreams, &QAction::triggered, this, &frmMain::mnustreams_Click);
    connect(mnufoundlinks, &QAction::triggered, foundLinks_.get(), &FoundLinkWindows::showList);
    connect(mnuexit, &QAction::triggered, this, &frmMain::mnuexit_Click);
    connect(mnubrowser, &QAction::triggered, this, &frmMain::mnubrowser_Click);
    browserSession_ = new browser::BrowserSession(this);
    // The browser's key log stops with it: monitoring goes on without.
    connect(browserSession_, &browser::BrowserSession::ended, this, &frmMain::restartMonitoring);
    controls::makeLabelsPlain(this);
}

frmMain::~frmMain() = default;

bool frmMain::load()
{
    // The update address takes the generator's first value, before any seeding.
    servers = updates::SetUpServers(config_, numbers::PseudoRandom::shared().next());

    instance_ = std::make_unique<platform::SingleInstance>(QStringLiteral("clipsnare"));
    if (!instance_->acquire()) {
        // The running copy may sit in the tray: its window comes forward.
        platform::SingleInstance::askRunningCopyToShow(QStringLiteral("clipsnare"));
        desktop::MessageBox::show(nullptr,
                                   {"Clipsnare is already running !", "Already Running",
                                    desktop::MessageBox::Icon::Information, desktop::MessageBox::Buttons::Ok});
        return false;
    }
    connect(instance_.get(), &platform::SingleInstance::showRequested, mnuwindow, &QAction::trigger);

    QString why;
    const std::optional<std::vector<capture::Adapter>> adapters = capture::listAdapters(library_, &why);
    if (!adapters && library_.loaderFailed()) {
        desktop::MessageBox::show(nullptr, {why, QString::number(library_.loaderErrorNumber()),
                                             desktop::MessageBox::Icon::Critical, desktop::MessageBox::Buttons::Ok});
        return false;
    }
    // Adapters that cannot be listed leave the list empty; the window opens.
    fillAdapters(adapters.value_or(std::vector<capture::Adapter>{}));

    QCoreApplication::processEvents();
    tray->create(kTrayTooltip, windowIcon());
    // Links beyond the windows on the screen wait; the tray says how many.
    connect(foundLinks_.get(), &FoundLinkWindows::waitingChanged, this, [this](int waiting) {
        tray->setTooltip(waiting > 0 ? kTrayTooltip + QStringLiteral(" (%1 links waiting)").arg(waiting)
                                     : kTrayTooltip);
    });
    QCoreApplication::processEvents();
    numbers::PseudoRandom::shared().seedFromClock();
    QCoreApplication::processEvents();

    updateCheck.start(servers.updateAddress);
    Timer1->start();
    Timer3->start();

    restoreSwitches();

    session_ = std::make_unique<monitor::CaptureSession>(library_, config_, *foundLinks_, own_);
    connect(session_.get(), &monitor::CaptureSession::stopped, this, [this](bool failed, const QString &error) {
        if (closing_)
            finishClosing();
        else if (std::exchange(restartAfterStop_, false))
            Timer9->start();
        else if (failed)
            showCaptureFailure(error);
    });
    connect(session_.get(), &monitor::CaptureSession::encryptedHostSeen, this, &frmMain::tellEncryptedHost);
    return true;
}

void frmMain::fillAdapters(const std::vector<capture::Adapter> &adapters)
{
    adapters_ = adapters;
    Combo1->clear();
    for (const capture::Adapter &adapter : adapters)
        Combo1->addItem(adapter.caption());
    Combo1->setCurrentIndex(capture::preselectedAdapter(adapters, capture::storedAdapter(adapters)));
}

void frmMain::restoreSwitches()
{
    mnuclipsnare->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorFlv) != 0);
    mnmp3->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorMp3) != 0);
    mnumedia->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorMedia) != 0);
    mnustreams->setChecked(config::ReadSettingNumber(config::SettingKey::MonitorStreams) != 0);
    mnuforce->setEnabled(mnuclipsnare->isChecked());
    mnuforce->setChecked(mnuclipsnare->isChecked() && config::ReadSettingNumber(config::SettingKey::UseForce) != 0);
}

void frmMain::y_Click()
{
    const int index = Combo1->currentIndex();
    capture::storeAdapter(index >= 0 && index < static_cast<int>(adapters_.size())
                              ? &adapters_[static_cast<std::size_t>(index)]
                              : nullptr);
    library_.setCurrentAdapter(static_cast<int16_t>(index)); // a refused index keeps the current adapter
    Timer9->start();
    // Without a notification area a hidden window could never come back:
    // it goes to the taskbar instead.
    if (controls::TrayIcon::available())
        hide();
    else
        showMinimized();
}

void frmMain::Timer9_Timer()
{
    Timer9->stop();
    if (session_ && session_->isStopped()) {
        encryptedNotice_.newRun();
        // Read at each start: the browser launcher sets it for as long as
        // its browser runs.
        session_->setKeyLog(config::ReadSetting(config::SettingKey::KeyLogFile));
        session_->start();
    }
}

void frmMain::tellEncryptedHost(const traffic::EncryptedHost &host)
{
    auto balloon = [this](const QString &text) {
        tray->showBalloon({EncryptedNotice::kTitle, text, controls::TrayIcon::BalloonIcon::Information, 10000});
    };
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

void frmMain::showCaptureFailure(const QString &error)
{
    const QString adapter = Combo1->currentText().isEmpty() ? QStringLiteral("the adapter") : Combo1->currentText();
    QString text;
    if (session_->wasOpened()) {
        text = QStringLiteral("Monitoring on \"%1\" stopped: %2").arg(adapter, error);
    } else {
        text = QStringLiteral("Monitoring could not start on \"%1\": %2").arg(adapter, error);
        if (const QString hint = capture::captureRightsHintFor(error); !hint.isEmpty())
            text += "\n\n" + hint;
    }
    tray->showBalloon({"Monitoring stopped", error, controls::TrayIcon::BalloonIcon::Error, 10000});
    show();
    raise();
    desktop::MessageBox::show(
        this, {text, "Monitoring Stopped", desktop::MessageBox::Icon::Exclamation, desktop::MessageBox::Buttons::Ok});
}

void frmMain::Timer1_Timer()
{
    Label9->setText(updates::nextUpdateCaption(Label9->text()));
}

// Polls the update check once a second; its result is shown once.
void frmMain::Timer3_Timer()
{
    Timer3->stop();
    if (!updateCheck.result()) {
        Timer3->start();
        return;
    }
    showUpdateResult(*updateCheck.result());
}

void frmMain::showUpdateResult(const updates::UpdateResult &result)
{
    using Reply = updates::UpdateResult::Reply;
    switch (result.reply) {
    case Reply::NothingNew:
        Label6->setText("No Latest News Available...");
        Label5->setText("No Latest Versions Yet...");
        Label9->setText("No New Updates Available...");
        return;
    case Reply::Unreachable:
        Label9->setText("Connection Error...");
        break;
    case Reply::TimedOut:
        Label9->setText("The update server did not answer in time...");
        break;
    case Reply::Answered:
        Label9->hide();
        break;
    }
    if (result.manualUpdateNeeded) {
        Label9->show();
        QPalette p = Label9->palette();
        p.setColor(QPalette::WindowText, controls::colourOf(controls::kPureRed));
        Label9->setPalette(p);
        Label9->setText("Please Update Manually...");
    }
    if (!result.news)
        return;
    Text2->setPlainText(updates::newsBoxText(*result.news));
    servicesArea_->setCurrentWidget(Text2);
    if (result.news->newVersion) {
        newsWindow = new frmnews(config_);
        newsWindow->Text1->setPlainText(updates::newsBoxText(*result.news));
        controls::placeBeside(newsWindow, this);
        newsWindow->show();
    }
}

QList<QAction *> frmMain::hiddenInSettingsPopup() const
{
    return QList<QAction *>{mnuexit, mnuwindow} + separators_;
}

void frmMain::Button1_MouseUp()
{
    for (QAction *a : hiddenInSettingsPopup())
        a->setVisible(false);
    mnumain->setDefaultAction(mnumonitor);
    connect(
        mnumain, &QMenu::aboutToHide, this,
        [this] {
            for (QAction *a : hiddenInSettingsPopup())
                a->setVisible(true);
            mnumain->setDefaultAction(nullptr);
        },
        Qt::SingleShotConnection);
    mnumain->popup(QCursor::pos());
    emit settingsPopupShown();
}

void frmMain::tray_MouseMessage(int message)
{
    if (message == controls::TrayIcon::kLeftButtonUp || message == controls::TrayIcon::kRightButtonUp)
        tray->popupMenu(this, mnumain);
    QCoreApplication::processEvents();
}

void frmMain::mnuclipsnare_Click()
{
    const bool on = flipStoredSwitch(config::SettingKey::MonitorFlv);
    mnuclipsnare->setChecked(on);
    mnuforce->setEnabled(on);
    mnuforce->setChecked(on && config::ReadSettingNumber(config::SettingKey::UseForce) != 0);
}

void frmMain::mnuforce_Click()
{
    mnuforce->setChecked(flipStoredSwitch(config::SettingKey::UseForce));
}

void frmMain::mnmp3_Click()
{
    mnmp3->setChecked(flipStoredSwitch(config::SettingKey::MonitorMp3));
}

void frmMain::mnumedia_Click()
{
    mnumedia->setChecked(flipStoredSwitch(config::SettingKey::MonitorMedia));
    if (session_)
        session_->followSwitches();
}

void frmMain::mnustreams_Click()
{
    mnustreams->setChecked(flipStoredSwitch(config::SettingKey::MonitorStreams));
    if (session_)
        session_->followSwitches();
}

void frmMain::mnubrowser_Click()
{
    const QString title = QStringLiteral("Start Browser For HTTPS Links");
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
    if (!browserSession_->start(*chosen, &why)) {
        tell(why);
        return;
    }
    restartMonitoring();
}

// A running capture takes the key log setting anew: it stops and starts.
void frmMain::restartMonitoring()
{
    if (session_ && !session_->isStopped()) {
        restartAfterStop_ = true;
        session_->stop();
    }
}

void frmMain::mnuexit_Click()
{
    tray->remove();
    emit quitRequested();
}

// Closing asks the capture to stop and waits, without blocking, until it
// has closed the adapter; only then is the capture library terminated.
void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (closing_)
        return;
    closing_ = true;
    Timer1->stop();
    Timer3->stop();
    Timer9->stop();
    tray->remove();
    if (session_ && !session_->isStopped())
        session_->stop(); // finishClosing follows its stopped()
    else
        finishClosing();
}

void frmMain::finishClosing()
{
    library_.terminate();
    QCoreApplication::processEvents();
    emit closed();
}

} // namespace clipsnare
