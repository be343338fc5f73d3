/*
 * Builds the main window's controls and wires them to its slots. setupActions runs the steps in a
 * fixed order: the form, the tool bar actions, the shortcuts, the dial palettes, the connections
 * and last the settings store. The order matters because later steps use pointers that earlier
 * ones fill: the connections need the actions and the shortcut array, and the palettes are copied
 * from the dial that the form creates. Actions and shortcuts made here have the window as parent,
 * so Qt deletes them with it and the member pointers own nothing.
 */
#include <QAction>
#include <QLineEdit>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

#include "gui/ApplicationSetup.h"
#include "gui/StateStore.h"
#include "gui/clMainWindow.h"

namespace
{

// The icon is taken from the window's style at the time of the call. bCheckable separates buttons
// that show a state from one-shot commands, whose triggered signal always carries false.
QAction *newToolAction(QWidget *pWindow, QStyle::StandardPixmap ePixmap, const QString &strText, bool bCheckable)
{
    auto *pAction = new QAction(pWindow->style()->standardIcon(ePixmap), strText, pWindow);
    pAction->setCheckable(bCheckable);
    return pAction;
}

// With no icon set, the tool button shows the text itself, so the text has to be short and the
// tool tip carries the full meaning. These actions are checkable without exception.
QAction *newTextAction(QWidget *pWindow, const QString &strText, const QString &strToolTip)
{
    auto *pAction = new QAction(strText, pWindow);
    pAction->setToolTip(strToolTip);
    pAction->setCheckable(true);
    return pAction;
}

}  // namespace

void clMainWindow::setupActions()
{
    // Creates the form's widgets and fills their member pointers, so nothing that touches a combo,
    // the dial or toolBar may come before it.
    setupUi(this);
    pProgress = nullptr;
    addToolBarActions();
    // lineEdit() is null for a combo that is not editable, so both combos must stay editable in
    // the form; connectControls relies on the same.
    for (QComboBox *pCombo : {comboBoxSource, comboBoxDestination})
        pCombo->lineEdit()->setClearButtonEnabled(true);
    comboBoxSource->lineEdit()->setPlaceholderText(tr("Content source URI"));
    comboBoxDestination->lineEdit()->setPlaceholderText(tr("Content destination URI"));
    addShortcuts();
    preparePalettes();
    connectControls();
    // browseClicked and createEngine use pSettings, so neither may run before this line. The
    // connections above only register slots and read no setting.
    pSettings = openStateStore(QString::fromUtf8(cpApplicationName), QStringLiteral("MainWindow"), this);
    toolBar->setVisible(true);
}

void clMainWindow::addToolBarActions()
{
    pActionPlay = newToolAction(this, QStyle::SP_MediaPlay, tr("Play"), true);
    pActionPause = newToolAction(this, QStyle::SP_MediaPause, tr("Pause"), true);
    pActionStop = newToolAction(this, QStyle::SP_MediaStop, tr("Stop"), false);
    pActionPrevious = newToolAction(this, QStyle::SP_MediaSkipBackward, tr("Previous track"), false);
    pActionNext = newToolAction(this, QStyle::SP_MediaSkipForward, tr("Next track"), false);
    pActionBackward = newToolAction(this, QStyle::SP_MediaSeekBackward, tr("Seek backward"), false);
    pActionBackward->setAutoRepeat(true);
    pActionForward = newToolAction(this, QStyle::SP_MediaSeekForward, tr("Seek forward"), false);
    pActionForward->setAutoRepeat(true);
    pActionConvolution = newToolAction(this, QStyle::SP_DialogApplyButton, tr("Convolution"), true);
    pActionInvert = newTextAction(this, tr("Inv"), tr("Invert phase"));
    pActionRepeat1 = newTextAction(this, tr("1"), tr("Repeat single track"));
    pActionRepeatAll = newTextAction(this, tr("Rpt"), tr("Repeat all tracks"));
    pActionRandom = newTextAction(this, tr("Rnd"), tr("Random"));
    pActionClearPlaylist = newToolAction(this, QStyle::SP_DialogResetButton, tr("Clear playlist"), false);
    // Clear and Save start disabled, while Open and Activate are available from the start.
    pActionClearPlaylist->setEnabled(false);
    pActionOpenPlaylist = newToolAction(this, QStyle::SP_DialogOpenButton, tr("Open playlist"), false);
    pActionSavePlaylist = newToolAction(this, QStyle::SP_DialogSaveButton, tr("Save playlist"), false);
    pActionSavePlaylist->setEnabled(false);
    pActionActivatePlaylist =
        newToolAction(this, QStyle::SP_BrowserReload, tr("Activate playlist transport"), false);
    pActionMeter = newToolAction(this, QStyle::SP_FileDialogDetailedView, tr("Metering display"), true);

    // The order in these lists is the order on the bar. The loop at the end depends on them:
    // widgetForAction finds a button only for an action that the bar already holds.
    toolBar->addActions({pActionPlay, pActionPause, pActionStop, pActionPrevious, pActionNext, pActionBackward,
                         pActionForward, pActionConvolution, pActionInvert});
    toolBar->addSeparator();
    toolBar->addActions({pActionRepeat1, pActionRepeatAll, pActionRandom});
    toolBar->addSeparator();
    toolBar->addActions({pActionClearPlaylist, pActionOpenPlaylist, pActionSavePlaylist, pActionActivatePlaylist});
    toolBar->addSeparator();
    toolBar->addAction(pActionMeter);
    // The action's flag repeats its shortcuts; a held seek button repeats
    // through its own.
    for (QAction *pSeek : {pActionBackward, pActionForward})
        qobject_cast<QToolButton *>(toolBar->widgetForAction(pSeek))->setAutoRepeat(true);
}

void clMainWindow::addShortcuts()
{
    // The keys come in pairs, and both keys of a pair give the same command: entries 0 and 1 play,
    // 2 and 3 stop, and so on to mute. connectControls divides the index by two to find the slot,
    // so a key inserted singly would shift every later command.
    const QKeySequence Keys[std::tuple_size_v<decltype(Shortcuts)>] = {
        Qt::Key_MediaPlay,  Qt::Key_F8,  Qt::Key_MediaStop, Qt::Key_Escape, Qt::Key_MediaPrevious,
        Qt::Key_F7,         Qt::Key_MediaNext, Qt::Key_F9,  Qt::Key_VolumeDown, Qt::Key_F11,
        Qt::Key_VolumeUp,   Qt::Key_F12, Qt::Key_VolumeMute, Qt::Key_F10,
    };
    for (size_t i = 0; i < Shortcuts.size(); i++)
    {
        Shortcuts[i] = new QShortcut(Keys[i], this);
        // The keys work only while this window is the active one, so they do nothing here when
        // another application has the focus.
        Shortcuts[i]->setContext(Qt::WindowShortcut);
    }
}

// The three palettes differ only in the Button colour, so switching between them leaves the rest
// of the dial's look alone. The dial must still have its ordinary palette when this runs, as
// palNormal is the one to return to.
void clMainWindow::preparePalettes()
{
    palNormal = dialVolume->palette();
    palWarning = palNormal;
    palWarning.setColor(QPalette::Button, Qt::yellow);
    palAlarm = palNormal;
    palAlarm.setColor(QPalette::Button, Qt::red);
}

void clMainWindow::connectControls()
{
    // triggered comes from the user's activation and not from setChecked, while toggled comes from
    // both. Code that sets a check mark on a triggered action therefore does not run its slot,
    // whereas Invert and the meter below follow every change of their mark.
    connect(pActionPlay, &QAction::triggered, this, &clMainWindow::playTriggered);
    connect(pActionPause, &QAction::triggered, this, &clMainWindow::pauseTriggered);
    connect(pActionStop, &QAction::triggered, this, &clMainWindow::stopTriggered);
    connect(pActionPrevious, &QAction::triggered, this, &clMainWindow::previousTriggered);
    connect(pActionNext, &QAction::triggered, this, &clMainWindow::nextTriggered);
    connect(pActionBackward, &QAction::triggered, this, &clMainWindow::backwardTriggered);
    connect(pActionForward, &QAction::triggered, this, &clMainWindow::forwardTriggered);
    connect(pActionConvolution, &QAction::triggered, this, &clMainWindow::convolutionTriggered);
    connect(pActionInvert, &QAction::toggled, this, &clMainWindow::invertTriggered);
    connect(pActionRepeat1, &QAction::triggered, this, &clMainWindow::repeatTriggered);
    connect(pActionRepeatAll, &QAction::triggered, this, &clMainWindow::repeatTriggered);
    connect(pActionClearPlaylist, &QAction::triggered, this, &clMainWindow::clearPlaylistTriggered);
    connect(pActionOpenPlaylist, &QAction::triggered, this, &clMainWindow::openPlaylistTriggered);
    connect(pActionSavePlaylist, &QAction::triggered, this, &clMainWindow::savePlaylistTriggered);
    connect(pActionActivatePlaylist, &QAction::triggered, this, &clMainWindow::activatePlaylistTriggered);
    connect(pActionMeter, &QAction::toggled, this, &clMainWindow::meterToggled);

    // One slot for each pair of keys in addShortcuts, in the same order. F9 is entry 7 there, and
    // 7 / 2 = 3 picks nextActivated. Seven slots serve fourteen shortcuts; another pair of keys
    // needs an eighth slot here.
    void (clMainWindow::*const ShortcutSlots[])() = {
        &clMainWindow::playActivated,       &clMainWindow::stopActivated,     &clMainWindow::previousActivated,
        &clMainWindow::nextActivated,       &clMainWindow::volumeDownActivated, &clMainWindow::volumeUpActivated,
        &clMainWindow::volumeMuteActivated,
    };
    for (size_t i = 0; i < Shortcuts.size(); i++)
        connect(Shortcuts[i], &QShortcut::activated, this, ShortcutSlots[i / 2]);

    // The number is the index into the picker table of browseClicked: 0 for the source, 1 for the
    // destination.
    connect(pushButtonSourceBrowse, &QPushButton::clicked, this, [this] { browseClicked(0); });
    connect(pushButtonDestinationBrowse, &QPushButton::clicked, this, [this] { browseClicked(1); });
    connect(actionExit, &QAction::triggered, this, &clMainWindow::exitTriggered);
    connect(actionSettings, &QAction::triggered, this, &clMainWindow::settingsTriggered);
    connect(actionDSDsettings, &QAction::triggered, this, &clMainWindow::dsdiffTriggered);
    connect(actionExportSettings, &QAction::triggered, this, &clMainWindow::exportSettingsTriggered);
    connect(actionImportSettings, &QAction::triggered, this, &clMainWindow::importSettingsTriggered);
    connect(actionConvolutionSetup, &QAction::triggered, this, &clMainWindow::convolverTriggered);
    connect(actionPipelineSetup, &QAction::triggered, this, &clMainWindow::pipelineTriggered);
    connect(actionChannelBalance, &QAction::triggered, this, &clMainWindow::balanceTriggered);
    connect(actionAbout, &QAction::triggered, this, &clMainWindow::aboutTriggered);
    connect(actionClearData, &QAction::triggered, this, &clMainWindow::clearDataTriggered);
    // clicked is not emitted by setChecked, so setDisplay can mark a button without coming back
    // through these slots.
    connect(radioButtonTime, &QRadioButton::clicked, this, &clMainWindow::timeClicked);
    connect(radioButtonRemain, &QRadioButton::clicked, this, &clMainWindow::remainClicked);
    connect(radioButtonTotalRemain, &QRadioButton::clicked, this, &clMainWindow::totalRemainClicked);
    connect(checkBox20kFilter, &QCheckBox::stateChanged, this, &clMainWindow::filter20kChanged);
    connect(checkBoxFreeRun, &QCheckBox::stateChanged, this, &clMainWindow::freeRunChanged);
    // valueChanged also fires when code changes the value. The setRange call in setDefaults, for
    // one, runs volumeChanged if the old value falls outside the new range.
    connect(dialVolume, &QDial::valueChanged, this, &clMainWindow::volumeChanged);
    connect(doubleSpinBoxVolume, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &clMainWindow::volumeAdjusted);
    connect(tableTracks, &QTableWidget::itemSelectionChanged, this, &clMainWindow::trackSelected);
    // currentIndexChanged also fires when code fills or resets a combo. For that reason fillModes
    // and updateRates disconnect the mode and rate slots around their work, and their disconnect
    // calls must name the same signal and slot as here.
    connect(comboBoxResampling, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &clMainWindow::resamplerChanged);
    connect(comboBoxDither, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::ditherChanged);
    connect(comboBoxRate, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::rateChanged);
    connect(comboBoxMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::modeChanged);
    // Emitted on Return or when the line loses the focus, not at each keystroke, and not by
    // setEditText. Code that sets the text has to start any follow-up itself.
    connect(comboBoxSource->lineEdit(), &QLineEdit::editingFinished, this, &clMainWindow::sourceEditChanged);
    connect(comboBoxDestination->lineEdit(), &QLineEdit::editingFinished, this,
            &clMainWindow::destinationEditChanged);
    // sliderMoved comes only from the user dragging the handle, so the setValue calls of
    // updateDisplay are not taken for a seek.
    connect(horizontalSliderTime, &QSlider::sliderMoved, this, &clMainWindow::positionValueChanged);
    connect(this, &clMainWindow::message, statusBarW, &QStatusBar::showMessage);
}
