/*
 * Checks the main window's tool bar, shortcuts, signal connections, status messages and settings
 * store against fixed expectations. Two tables, one of tool actions and one of shortcut keys, are
 * matched to the window by index, so their row order must be the order in which the window creates
 * these objects. Each test builds its own window, and those that send mouse or key input first
 * show and activate it. The connection test takes its window's wiring apart, so nothing that needs
 * a working signal can follow in that test.
 */
#include "GuiTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Qt's standard pixmaps count up from 0, so -1 cannot be mistaken for one that a row expects.
constexpr int iNoIcon = -1;

// One expected entry of the tool bar. For a separator row nothing but the separator flag is
// compared, so its other fields are fillers.
struct ToolAction
{
    const char *cpText;  // nullptr: separator
    // Differs from the text where the button has a short label: "Inv" explains itself as "Invert
    // phase".
    const char *cpToolTip;
    int iPixmap;  // QStyle::StandardPixmap or iNoIcon
    bool bCheckable;
    // Expected of the tool button; the action's own flag is compared only in rows where this is
    // true.
    bool bAutoRepeat;
    // The state in a newly built window, before anything has been clicked or loaded by the test.
    bool bEnabled;
};

// In tool bar order: 20 rows, of which 3 are separators, which leaves 17 actions. A new tool
// button needs its row at the same position, or every later row is compared with the wrong action.
const ToolAction ToolActions[] = {
    {"Play", "Play", QStyle::SP_MediaPlay, true, false, true},
    {"Pause", "Pause", QStyle::SP_MediaPause, true, false, true},
    {"Stop", "Stop", QStyle::SP_MediaStop, false, false, true},
    {"Previous track", "Previous track", QStyle::SP_MediaSkipBackward, false, false, true},
    {"Next track", "Next track", QStyle::SP_MediaSkipForward, false, false, true},
    {"Seek backward", "Seek backward", QStyle::SP_MediaSeekBackward, false, true, true},
    {"Seek forward", "Seek forward", QStyle::SP_MediaSeekForward, false, true, true},
    {"Convolution", "Convolution", QStyle::SP_DialogApplyButton, true, false, true},
    {"Inv", "Invert phase", iNoIcon, true, false, true},
    {nullptr, nullptr, iNoIcon, false, false, true},
    {"1", "Repeat single track", iNoIcon, true, false, true},
    {"Rpt", "Repeat all tracks", iNoIcon, true, false, true},
    {"Rnd", "Random", iNoIcon, true, false, true},
    {nullptr, nullptr, iNoIcon, false, false, true},
    {"Clear playlist", "Clear playlist", QStyle::SP_DialogResetButton, false, false, false},
    {"Open playlist", "Open playlist", QStyle::SP_DialogOpenButton, false, false, true},
    {"Save playlist", "Save playlist", QStyle::SP_DialogSaveButton, false, false, false},
    {"Activate playlist transport", "Activate playlist transport", QStyle::SP_BrowserReload, false, false, true},
    {nullptr, nullptr, iNoIcon, false, false, true},
    {"Metering display", "Metering display", QStyle::SP_FileDialogDetailedView, true, false, true},
};

// The tool-bar actions without the separators, in order.
QList<QAction *> toolActions(const clMainWindow &Window)
{
    // Built anew on each call from the live tool bar, so the pointers belong to the window and end
    // with it.
    QList<QAction *> Actions;
    for (QAction *pAction : Window.toolBar->actions())
        if (!pAction->isSeparator())
            Actions << pAction;
    return Actions;
}

// Finds an action by its button text, not its tool tip, so the phase button is "Inv" here. The
// first match wins; without a match the result is null, which callers have to check.
QAction *toolAction(const clMainWindow &Window, const char *cpText)
{
    for (QAction *pAction : toolActions(Window))
        if (pAction->text() == QLatin1String(cpText))
            return pAction;
    return nullptr;
}

QImage iconImage(const QIcon &Icon)
{
    // QIcon has no comparison of its own, so icons are drawn at one fixed size and compared pixel
    // by pixel. Both sides must use the same size.
    return Icon.pixmap(QSize(16, 16)).toImage();
}

// The window shown and active, as a user finds it.
std::unique_ptr<clMainWindow> makeActiveWindow()
{
    auto pWindow = makeMainWindow();
    pWindow->show();
    // Shortcuts with window context fire only in the active window, so showing it is not enough
    // for the key test.
    QApplication::setActiveWindow(pWindow.get());
    // The fatal ASSERT macros return without a value and cannot be used in a function that returns
    // one. The failure is recorded and the caller still gets its window.
    if (!QTest::qWaitForWindowActive(pWindow.get()))
        ADD_FAILURE() << "the window did not become active";
    return pWindow;
}

// A key and the name that failure messages show for it; the name takes no part in the comparison.
struct ShortcutKey
{
    Qt::Key eKey;
    const char *cpName;
};

// Row i belongs to the i-th QShortcut child of the window. The rows go in pairs with one command
// each: 0 and 1 play, 2 and 3 stop, and so on up to 12 and 13, which mute. The connection test
// uses the same indexes.
const ShortcutKey ShortcutKeys[] = {
    {Qt::Key_MediaPlay, "media Play"},    {Qt::Key_F8, "F8"},           {Qt::Key_MediaStop, "media Stop"},
    {Qt::Key_Escape, "Escape"},           {Qt::Key_MediaPrevious, "media Previous"},
    {Qt::Key_F7, "F7"},                   {Qt::Key_MediaNext, "media Next"}, {Qt::Key_F9, "F9"},
    {Qt::Key_VolumeDown, "Volume Down"},  {Qt::Key_F11, "F11"},         {Qt::Key_VolumeUp, "Volume Up"},
    {Qt::Key_F12, "F12"},                 {Qt::Key_VolumeMute, "Volume Mute"}, {Qt::Key_F10, "F10"},
};

// Packs one disconnect call for later, so that connections of different signal and slot types fit
// in one table. Nothing is disconnected until the returned function is called. It holds plain
// pointers, so sender and receiver must still exist then. The result is true if a connection was
// found and broken.
template <class Sender, class Signal, class Receiver, class Slot>
std::function<bool()> disconnector(const Sender *pSender, Signal Sig, const Receiver *pReceiver, Slot Method)
{
    return [=] { return QObject::disconnect(pSender, Sig, pReceiver, Method); };
}

}  // namespace

// Compares every tool bar entry with its table row without showing the window.
TEST(MainWindowActions, ToolBarInOrder)
{
    auto pWindow = makeMainWindow();
    const QList<QAction *> Actions = pWindow->toolBar->actions();
    // Fatal, because the loop below indexes the action list by table row.
    ASSERT_EQ(static_cast<size_t>(Actions.size()), std::size(ToolActions));
    for (size_t i = 0; i < std::size(ToolActions); i++)
    {
        const ToolAction &Expected = ToolActions[i];
        QAction *pAction = Actions[static_cast<int>(i)];
        SCOPED_TRACE(Expected.cpText ? Expected.cpText : "separator");
        // Fatal as well: if the separators are out of step, the rest of the row would be compared
        // with the wrong entry.
        ASSERT_EQ(pAction->isSeparator(), Expected.cpText == nullptr);
        if (Expected.cpText == nullptr)
            continue;
        EXPECT_EQ(pAction->text(), Expected.cpText);
        EXPECT_EQ(pAction->toolTip(), Expected.cpToolTip);
        EXPECT_EQ(pAction->isCheckable(), Expected.bCheckable);
        EXPECT_FALSE(pAction->isChecked());
        // The tool bar makes a button for each action; auto-repeat while the mouse is held is a
        // property of that button, not of the action.
        auto *pButton = qobject_cast<QToolButton *>(pWindow->toolBar->widgetForAction(pAction));
        ASSERT_NE(pButton, nullptr);
        EXPECT_EQ(pButton->autoRepeat(), Expected.bAutoRepeat);
        // QAction::autoRepeat is true by default, so a false row says nothing about it and only
        // true rows are checked.
        if (Expected.bAutoRepeat)
        {
            EXPECT_TRUE(pAction->autoRepeat());
        }
        EXPECT_EQ(pAction->isEnabled(), Expected.bEnabled);
        // The window owns the actions, not the tool bar.
        EXPECT_EQ(pAction->parent(), pWindow.get());
        // An action without an icon shows its text on the button, as "Rpt" and "Rnd" do. Otherwise
        // the icon must be the one the window's own style supplies, so the check holds under any
        // style.
        if (Expected.iPixmap == iNoIcon)
            EXPECT_TRUE(pAction->icon().isNull());
        else
            EXPECT_EQ(iconImage(pAction->icon()),
                      iconImage(pWindow->style()->standardIcon(static_cast<QStyle::StandardPixmap>(Expected.iPixmap))));
    }
    // isVisibleTo asks whether the tool bar would appear if the window were shown, so it works on
    // a window that is still hidden.
    EXPECT_TRUE(pWindow->toolBar->isVisibleTo(pWindow.get()));
}

// A click on each tool button: enabled actions trigger once, checkable ones
// turn on; the disabled playlist buttons do nothing.
TEST(MainWindowActions, ClickingTheToolButtons)
{
    auto pWindow = makeActiveWindow();
    for (QAction *pAction : toolActions(*pWindow))
    {
        SCOPED_TRACE(pAction->text().toStdString());
        QWidget *pButton = pWindow->toolBar->widgetForAction(pAction);
        ASSERT_NE(pButton, nullptr);
        // A tool bar that is too narrow moves buttons into its extension, where a click would not
        // reach them.
        ASSERT_TRUE(pButton->isVisible());
        QSignalSpy Triggered(pAction, &QAction::triggered);
        QTest::mouseClick(pButton, Qt::LeftButton);
        // Clear playlist and Save playlist start disabled and must give 0; the other actions give
        // 1. The enabled state is read after the click.
        EXPECT_EQ(Triggered.count(), pAction->isEnabled() ? 1 : 0);
        // All actions start unchecked, so one click leaves a checkable one on and any other off.
        EXPECT_EQ(pAction->isChecked(), pAction->isCheckable());
        if (Triggered.count() == 1)
        {
            // The signal's argument is the new check state: true for Play, false for Stop.
            EXPECT_EQ(Triggered.at(0).at(0).toBool(), pAction->isCheckable());
        }
    }
}

// Holding a seek button repeats its action; holding Stop does not.
TEST(MainWindowActions, SeekButtonsRepeatWhileHeld)
{
    auto pWindow = makeActiveWindow();
    for (const auto &[cpText, bRepeats] : {std::pair{"Seek backward", true}, {"Seek forward", true}, {"Stop", false}})
    {
        SCOPED_TRACE(cpText);
        QAction *pAction = toolAction(*pWindow, cpText);
        ASSERT_NE(pAction, nullptr);
        auto *pButton = qobject_cast<QToolButton *>(pWindow->toolBar->widgetForAction(pAction));
        ASSERT_NE(pButton, nullptr);
        // Created before the press, so that it also counts a trigger sent at once.
        QSignalSpy Triggered(pAction, &QAction::triggered);
        QTest::mousePress(pButton, Qt::LeftButton);
        if (bRepeats)
        {
            // Only a lower bound is checked, as the number of repeats depends on timing. The wait
            // ends at the second trigger; the minute is a limit for slow machines.
            EXPECT_TRUE(QTest::qWaitFor([&] { return Triggered.count() >= 2; }, 60000));
        }
        else
        {
            // Long enough for several repeats if the button had them: a delay of 300 ms and an
            // interval of 100 ms give 700 ms.
            QTest::qWait(pButton->autoRepeatDelay() + 4 * pButton->autoRepeatInterval());
            // A button that does not repeat acts on release, so the press alone has triggered
            // nothing.
            EXPECT_EQ(Triggered.count(), 0);
        }
        QTest::mouseRelease(pButton, Qt::LeftButton);
        if (!bRepeats)
        {
            // Checked for Stop alone; for the seek buttons the count at release depends on how
            // many repeats have run.
            EXPECT_EQ(Triggered.count(), 1);
        }
    }
}

// Sends each key of the table once and looks at all shortcuts after each one, so a key that fires
// a second shortcut as well is noticed.
TEST(MainWindowActions, EachKeyFiresItsShortcutOnce)
{
    auto pWindow = makeActiveWindow();
    // Qt returns children in the order they were added, which lets the table be matched by index.
    // Shortcuts deeper in the object tree are left out.
    const auto Shortcuts = pWindow->findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(static_cast<size_t>(Shortcuts.size()), std::size(ShortcutKeys));
    // A QSignalSpy cannot be copied or moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QSignalSpy>> Spies;
    for (size_t i = 0; i < std::size(ShortcutKeys); i++)
    {
        EXPECT_EQ(Shortcuts[static_cast<int>(i)]->key(), QKeySequence(ShortcutKeys[i].eKey)) << ShortcutKeys[i].cpName;
        EXPECT_EQ(Shortcuts[static_cast<int>(i)]->context(), Qt::WindowShortcut);
        Spies.push_back(std::make_unique<QSignalSpy>(Shortcuts[static_cast<int>(i)], &QShortcut::activated));
    }
    for (size_t i = 0; i < std::size(ShortcutKeys); i++)
    {
        SCOPED_TRACE(ShortcutKeys[i].cpName);
        // Keys go to the widget that has the focus, as from a real keyboard; the window itself
        // stands in when none has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pWindow.get(), ShortcutKeys[i].eKey);
        // The counts add up over the loop. After F8 (i = 1) the spies 0 and 1 stand at 1 and the
        // other twelve at 0.
        for (size_t j = 0; j < Spies.size(); j++)
            EXPECT_EQ(Spies[j]->count(), j <= i ? 1 : 0) << ShortcutKeys[j].cpName;
    }

    // Keys pressed in another window do not reach the main window's shortcuts.
    QWidget Other;
    Other.show();
    QApplication::setActiveWindow(&Other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
    for (const ShortcutKey &Key : ShortcutKeys)
        QTest::keyClick(&Other, Key.eKey);
    // The spies were not reset, so a count still at 1 means that the keys sent to the other window
    // added nothing.
    for (size_t j = 0; j < Spies.size(); j++)
        EXPECT_EQ(Spies[j]->count(), 1) << ShortcutKeys[j].cpName;
}

// Finds each connection by breaking it: Qt reports whether there was one to break.
TEST(MainWindowActions, EveryConnectionMadeOnce)
{
    auto pWindow = makeMainWindow();
    const clMainWindow *W = pWindow.get();
    const auto Shortcuts = W->findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(Shortcuts.size(), 14);
    // Reports a missing action by name and still returns, since a fatal check is not possible in a
    // lambda that returns a value.
    const auto tool = [W](const char *cpText) {
        QAction *pAction = toolAction(*W, cpText);
        EXPECT_NE(pAction, nullptr) << cpText;
        return pAction;
    };
    using M = clMainWindow;
    // Building the table breaks nothing yet. Inv and Metering display use toggled, which also
    // fires when code changes the check state; the other tool actions use triggered, which
    // setChecked does not send. A function object cannot be named again for disconnecting, so the
    // browse rows pass a null slot, which matches any connection from that signal to the window.
    const std::pair<const char *, std::function<bool()>> Rows[] = {
        {"Play", disconnector(tool("Play"), &QAction::triggered, W, &M::playTriggered)},
        {"Pause", disconnector(tool("Pause"), &QAction::triggered, W, &M::pauseTriggered)},
        {"Stop", disconnector(tool("Stop"), &QAction::triggered, W, &M::stopTriggered)},
        {"Previous", disconnector(tool("Previous track"), &QAction::triggered, W, &M::previousTriggered)},
        {"Next", disconnector(tool("Next track"), &QAction::triggered, W, &M::nextTriggered)},
        {"Seek backward", disconnector(tool("Seek backward"), &QAction::triggered, W, &M::backwardTriggered)},
        {"Seek forward", disconnector(tool("Seek forward"), &QAction::triggered, W, &M::forwardTriggered)},
        {"Convolution", disconnector(tool("Convolution"), &QAction::triggered, W, &M::convolutionTriggered)},
        {"Inv", disconnector(tool("Inv"), &QAction::toggled, W, &M::invertTriggered)},
        {"1", disconnector(tool("1"), &QAction::triggered, W, &M::repeatTriggered)},
        {"Rpt", disconnector(tool("Rpt"), &QAction::triggered, W, &M::repeatTriggered)},
        {"Clear playlist", disconnector(tool("Clear playlist"), &QAction::triggered, W, &M::clearPlaylistTriggered)},
        {"Open playlist", disconnector(tool("Open playlist"), &QAction::triggered, W, &M::openPlaylistTriggered)},
        {"Save playlist", disconnector(tool("Save playlist"), &QAction::triggered, W, &M::savePlaylistTriggered)},
        {"Activate playlist", disconnector(tool("Activate playlist transport"), &QAction::triggered, W,
                                           &M::activatePlaylistTriggered)},
        {"Metering display", disconnector(tool("Metering display"), &QAction::toggled, W, &M::meterToggled)},
        {"media Play", disconnector(Shortcuts[0], &QShortcut::activated, W, &M::playActivated)},
        {"F8", disconnector(Shortcuts[1], &QShortcut::activated, W, &M::playActivated)},
        {"media Stop", disconnector(Shortcuts[2], &QShortcut::activated, W, &M::stopActivated)},
        {"Escape", disconnector(Shortcuts[3], &QShortcut::activated, W, &M::stopActivated)},
        {"media Previous", disconnector(Shortcuts[4], &QShortcut::activated, W, &M::previousActivated)},
        {"F7", disconnector(Shortcuts[5], &QShortcut::activated, W, &M::previousActivated)},
        {"media Next", disconnector(Shortcuts[6], &QShortcut::activated, W, &M::nextActivated)},
        {"F9", disconnector(Shortcuts[7], &QShortcut::activated, W, &M::nextActivated)},
        {"Volume Down", disconnector(Shortcuts[8], &QShortcut::activated, W, &M::volumeDownActivated)},
        {"F11", disconnector(Shortcuts[9], &QShortcut::activated, W, &M::volumeDownActivated)},
        {"Volume Up", disconnector(Shortcuts[10], &QShortcut::activated, W, &M::volumeUpActivated)},
        {"F12", disconnector(Shortcuts[11], &QShortcut::activated, W, &M::volumeUpActivated)},
        {"Volume Mute", disconnector(Shortcuts[12], &QShortcut::activated, W, &M::volumeMuteActivated)},
        {"F10", disconnector(Shortcuts[13], &QShortcut::activated, W, &M::volumeMuteActivated)},
        // The browse buttons reach browseClicked through a function object.
        {"source browse", disconnector(W->pushButtonSourceBrowse, &QPushButton::clicked, W, nullptr)},
        {"destination browse", disconnector(W->pushButtonDestinationBrowse, &QPushButton::clicked, W, nullptr)},
        {"Exit", disconnector(W->actionExit, &QAction::triggered, W, &M::exitTriggered)},
        {"Settings", disconnector(W->actionSettings, &QAction::triggered, W, &M::settingsTriggered)},
        {"DSD settings", disconnector(W->actionDSDsettings, &QAction::triggered, W, &M::dsdiffTriggered)},
        {"Export", disconnector(W->actionExportSettings, &QAction::triggered, W, &M::exportSettingsTriggered)},
        {"Import", disconnector(W->actionImportSettings, &QAction::triggered, W, &M::importSettingsTriggered)},
        {"Convolution setup", disconnector(W->actionConvolutionSetup, &QAction::triggered, W, &M::convolverTriggered)},
        {"Pipeline setup", disconnector(W->actionPipelineSetup, &QAction::triggered, W, &M::pipelineTriggered)},
        {"Channel balance", disconnector(W->actionChannelBalance, &QAction::triggered, W, &M::balanceTriggered)},
        {"About", disconnector(W->actionAbout, &QAction::triggered, W, &M::aboutTriggered)},
        {"Clear data", disconnector(W->actionClearData, &QAction::triggered, W, &M::clearDataTriggered)},
        {"Time", disconnector(W->radioButtonTime, &QRadioButton::clicked, W, &M::timeClicked)},
        {"Remain", disconnector(W->radioButtonRemain, &QRadioButton::clicked, W, &M::remainClicked)},
        {"Total remain", disconnector(W->radioButtonTotalRemain, &QRadioButton::clicked, W, &M::totalRemainClicked)},
        {"20 kHz", disconnector(W->checkBox20kFilter, &QCheckBox::stateChanged, W, &M::filter20kChanged)},
        {"Free running", disconnector(W->checkBoxFreeRun, &QCheckBox::stateChanged, W, &M::freeRunChanged)},
        {"dial", disconnector(W->dialVolume, &QDial::valueChanged, W, &M::volumeChanged)},
        {"spin box", disconnector(W->doubleSpinBoxVolume, qOverload<double>(&QDoubleSpinBox::valueChanged), W,
                                  &M::volumeAdjusted)},
        {"tracks", disconnector(W->tableTracks, &QTableWidget::itemSelectionChanged, W, &M::trackSelected)},
        {"resampling", disconnector(W->comboBoxResampling, qOverload<int>(&QComboBox::currentIndexChanged), W,
                                    &M::resamplerChanged)},
        {"dither", disconnector(W->comboBoxDither, qOverload<int>(&QComboBox::currentIndexChanged), W,
                                &M::ditherChanged)},
        {"rate", disconnector(W->comboBoxRate, qOverload<int>(&QComboBox::currentIndexChanged), W, &M::rateChanged)},
        {"mode", disconnector(W->comboBoxMode, qOverload<int>(&QComboBox::currentIndexChanged), W, &M::modeChanged)},
        {"source edit", disconnector(W->comboBoxSource->lineEdit(), &QLineEdit::editingFinished, W,
                                     &M::sourceEditChanged)},
        {"destination edit", disconnector(W->comboBoxDestination->lineEdit(), &QLineEdit::editingFinished, W,
                                          &M::destinationEditChanged)},
        {"position", disconnector(W->horizontalSliderTime, &QSlider::sliderMoved, W, &M::positionValueChanged)},
        {"message", disconnector(W, &M::message, W->statusBarW, &QStatusBar::showMessage)},
    };
    for (const auto &Row : Rows)
    {
        // True only if the connection existed. This call also removes it, so the order of the two
        // checks matters.
        EXPECT_TRUE(Row.second()) << Row.first;
        EXPECT_FALSE(Row.second()) << Row.first;
    }
    // Lists filled later are not connected yet.
    EXPECT_FALSE(QObject::disconnect(W->comboBoxFormat, nullptr, W, nullptr));
    // A null signal and a null slot match everything, so false means that no signal of the box
    // reaches the window.
    EXPECT_FALSE(QObject::disconnect(W->comboBoxBits, nullptr, W, nullptr));
}

// A status text from the GUI thread shows at once; one from another thread
// once the event loop delivers it.
TEST(MainWindowActions, MessagesReachTheStatusBar)
{
    auto pWindow = makeMainWindow();
    // Emitter and receiver share a thread, so the slot runs inside the emit and the text can be
    // read on the next line.
    Q_EMIT pWindow->message(QStringLiteral("! here"), 10000);
    EXPECT_EQ(pWindow->statusBarW->currentMessage(), "! here");

    // Qt compares the emitting thread with the receiver's when the signal is sent, so here the
    // call is queued for the GUI thread.
    std::thread Other([&] { Q_EMIT pWindow->message(QStringLiteral("# from a worker"), 10000); });
    // After the join the message is surely queued, yet no event loop has run since, so the old
    // text must still be there.
    Other.join();
    EXPECT_EQ(pWindow->statusBarW->currentMessage(), "! here");
    // qWaitFor processes events while it waits, and this delivers the queued text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pWindow->statusBarW->currentMessage() == "# from a worker"; }, 60000));
}

TEST(MainWindowActions, SettingsStoreInTheMainWindowGroup)
{
    auto pWindow = makeMainWindow();
    const auto Stores = pWindow->findChildren<QSettings *>(QString(), Qt::FindDirectChildrenOnly);
    // The window owns exactly one store, so index 0 below is that store.
    ASSERT_EQ(Stores.size(), 1);
    EXPECT_EQ(Stores[0]->organizationName(), "Calderwyn");
    EXPECT_EQ(Stores[0]->applicationName(), "Tarvanel 4 Vantor");
    // The group stays open for the window's lifetime, so its keys are written without the prefix:
    // "meter" is stored as "MainWindow/meter".
    EXPECT_EQ(Stores[0]->group(), "MainWindow");
    // On Unix, QSettings puts its file below XDG_CONFIG_HOME, so this variable must be set for the
    // path to match.
    EXPECT_EQ(Stores[0]->fileName(),
              QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/Calderwyn/Tarvanel 4 Vantor.conf");

    Stores[0]->setValue("meter", false);
    // QSettings delays its writes; without this the file checked below might not exist yet.
    Stores[0]->sync();
    // A second store without an open group, so it has to use the full key.
    QSettings Reader(QStringLiteral("Calderwyn"), QStringLiteral("Tarvanel 4 Vantor"));
    EXPECT_TRUE(Reader.contains("MainWindow/meter"));
    EXPECT_FALSE(Reader.value("MainWindow/meter").toBool());
    EXPECT_TRUE(QFile::exists(Stores[0]->fileName()));
    // Removes the keys written here, so that they do not stay in the store for later tests.
    Reader.clear();
}
