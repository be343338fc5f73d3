// clMainWindow: the program's main window. The constructor reads the command
// line, locates the data folder and publishes the native window handle;
// initialize() loads the settings and checks the system; setupActions() then
// builds the form, the tool bar, the shortcuts and the connections;
// uninitialize() ends it all when the application quits.
#pragma once

#include <QAbstractSlider>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>

#include "core/clString.h"
#include "gui/EditDialogs.h"
#include "ui_mainWindow.h"

class QAction;
class QCloseEvent;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
class QShortcut;
class QTarvanelEngine;
class clDialogMeter;
class clDialogProgress;
class clSplice;
class clXmlElement;

class clMainWindow : public QMainWindow, public Ui::mainWindow
{
    Q_OBJECT
    // The tests' view of the stored front-panel values.
    friend class clMainWindowTestPeer;

public:
    // ArgList is the application's argument list, the program path first.
    // Sets the command-line options, the start-up file list, the data folder
    // and the settings file path (ShellValues.h) and the native handle
    // (platform/MainWindow.h); what these steps throw is reported as a Qt
    // warning and stops them there, never reaching the caller.
    explicit clMainWindow(const QStringList &ArgList, QWidget *pParent = nullptr, Qt::WindowFlags Flags = {});
    // Removes the log hook when it is this window's and deletes the settings
    // document (a failure is a Qt warning).
    ~clMainWindow() override;

    // Builds the form, the tool bar with its actions, the keyboard shortcuts,
    // the dial's palettes, the connections and the Qt settings store. Call
    // once; it catches nothing.
    void setupActions();

    // The settings document (clMainWindowSettings.cpp), held in the root
    // element; its file is the configuration path (ShellValues.h).

    // The start-up load: a new root named "settings" filled from the
    // configuration path when that is an existing file, else from data
    // folder + "Tarvanel.xml" when that is one (neither file is written
    // here), else the default document (createConfig). A file that cannot be
    // read or parsed is left as it is, reported as the Qt warning "Failed to
    // open or create config: <text>" and thrown as clException with the text.
    void loadConfig();
    // The file loadConfig reads: the configuration path, else data folder +
    // "Tarvanel.xml", when it is an existing file; empty for neither.
    clString settingsFileToRead() const;
    // Replaces the root with the default document and writes it to the
    // configuration path. Catches everything, logging it at '!'; the new
    // root stays even when the write failed.
    void createConfig();
    // Writes the whole tree of Root to the configuration path; the old file
    // is replaced only once the new text is complete, and stays as it was
    // when the write fails (clXXml).
    void writeConfig(clXmlElement &Root);
    // The same for the settings document.
    void writeConfig();
    // Runs an editing dialog modally; once it is accepted, writes the
    // settings document (throwing what writeConfig throws, and saying in the
    // status line once the caller is done that the file was not saved; a
    // read-only file is said also in a box). True when it was accepted. A
    // cancelled dialog writes nothing.
    bool runEditDialog(QDialog &Dialog);
    // The document's root; null before loadConfig.
    clXmlElement *settingsRoot() const { return pSettingsDoc; }

    // The start-up after construction, before setupActions(): the DSP
    // library, the settings document (loadConfig), the log hook, the log
    // file when the document's "log" element enables it, the "interface"
    // element, then the processor and system version checks (each refusal
    // shows a box and throws) and the GUI thread's real-time class. A
    // settings file that cannot be read, parsed or taken shows a box naming
    // the file and the reason before the throw. Throws
    // clException "dsp_init()", "cpuid failure", "GetWin32Version()" or
    // "iWinMajor < 10", what loadConfig throws, and clString's "not an
    // integer" for a "log" element whose "enabled" is none.
    void initialize();
    // The shutdown when the application is about to quit: the GUI thread back
    // to normal scheduling, the meter closed, the engine deleted. Never throws.
    void uninitialize();

    // The engine's life (clMainWindowEngine.cpp).

    // Replaces the engine: deleteEngine, the process environment switches,
    // a new engine from the settings' "engine" element with the back-end
    // override, the mode list, the "cd:", "input:" and "audio:" sources
    // (those of the previous engine removed first), the meter, then clears
    // the device-failed flag. Throws what the look-up, the "cuda" value, the
    // engine's construction or Initialize throw (the half-made engine stays
    // for the next deleteEngine); a capture device that fails is logged '#'.
    void createEngine();
    // Stops playback (stopTriggered(false)), then closes and deletes the
    // meter and deletes the engine. Safe without either.
    void deleteEngine();
    // Stop, the front panel stored (unless the device failed), headers,
    // createEngine, the rate list, convolution, setDefaults and
    // restoreUIState. On failure deletes the engine and throws
    // clException "clMainWindow::reinitEngine(): " + the text caught (or
    // "unknown exception").
    void reinitEngine();

    // The settings dialog beside no engine (clMainWindowSettingsAction.cpp).
    // The slot settingsTriggered stores the front panel (unless the device
    // failed), deletes the engine and runs the dialog; after OK it writes the
    // document and clears the back-end override, after Cancel it takes the
    // document back as it was before the dialog; either way reinitEngine
    // follows. Every failure is logged '!'; a failed write skips reinitEngine.

    // Sets the device-failed flag, shows the warning box "Failed to open
    // audio device. Please check settings!" and runs settingsTriggered.
    // Catches nothing of its own.
    void showDeviceWarning();
    // Stores the front panel in the window's Qt settings store: "meter"
    // (while the meter exists), "volume", "mode", "display" (with an
    // engine), "source", "destination", "format", and with an engine the
    // playlist into data folder + "current.m3u8" and "transport" (the
    // transport's name, else that path; removed for an empty playlist
    // under that path). Catches everything: the first failure ends it,
    // logged '#' "clMainWindow::saveUIState(): " + its text.
    void saveUIState();

    // The front panel against the engine (pTarvanelEngine, ShellValues.h);
    // each does nothing while there is no engine.

    // Applies the "defaults" child of the settings' "engine" element: every
    // attribute present replaces its stored default (bKeepMode skips "mode"),
    // the validated ids and the bit depth reach the engine, the processing
    // combos select the stored ids, the rate list is rebuilt, the dial gets
    // the "engine" element's volume range, the track panel is drawn again
    // stopped (its filter and shaper as applied), then selectionsChanged. Without
    // "engine" or "defaults" nothing changes. Catches everything: the first
    // failure ends it, logged '#' "clMainWindow::setDefaults(): " + its text.
    void setDefaults(bool bKeepMode);
    // Rebuilds comboBoxRate from the output back-end's rate list (an empty
    // list, or no back-end, leaves it empty and disconnected from
    // rateChanged) with the rates the engine can reach through iFilter and
    // iShaper (PCM filter and dither, or in 1-bit output oversampling filter
    // and modulator), then selects the remembered rate, else the highest
    // listed under the mode's ceiling, and hands it to SetSampleRate (0: the
    // engine chooses). Passes on what the engine throws.
    void updateRates(int iFilter, int iShaper);
    // Enables or disables the processing, source and destination controls
    // and the "Rnd" action as one group. Never throws.
    void setProcessingEnabled(bool bOn);
    // The controls of a window that does not play: the processing row
    // enabled for the mode, Play and Pause released.
    void releasePlayControls();
    // Empties tableTracks down to its four column headers.
    void setTrackTableHeaders();
    // With an engine that has a transport: the headers, then updateTrackList.
    void refreshTrackTable();
    // Restores the front panel from the Qt settings store ("meter",
    // "volume", "mode", "display", "source", "destination", "format", and
    // unless two or more start-up files were given "transport"); nothing with
    // "--nostate". Catches everything: the first failure ends it, logged '#'
    // "clMainWindow::restoreUIState(): " + its text.
    void restoreUIState();
    // With the volume control on and an engine: the engine's volume, both
    // volume controls and the dial's colour, and the level in the status bar.
    // Passes on what the engine throws.
    void setVolume(double dVolumeDb);
    // The dial's colour for a volume: alarm above -1 dB, warning down to
    // above -2 dB, normal below.
    void setDialPalette(double dVolumeDb);

    // The processing row against the engine's output kind
    // (clMainWindowProcessing.cpp, clMainWindowFormat.cpp); the rebuilds
    // disconnect their combo from its slot while they fill it and pass on
    // what the engine throws.

    // Enables the filter, dither, rate and bit-depth combos and the
    // "Convolution" action unless a 1-bit source goes straight to a 1-bit
    // output (not through the playlist) with direct 1-bit output set; the
    // volume controls and "Inv" only with the volume control on and not a
    // direct 1-bit output. Nothing without an engine ready to play; engine
    // refusals are logged '#'.
    void updateSDMmode();
    // Lists every filter of the output kind's name table, selects the stored
    // one and hands the engine its validated id.
    void updateFilters();
    // The same for the dithers, or in 1-bit output the modulators.
    void updateDithers();
    // Lists the file formats of the output kind, selects "None" and resets
    // the engine's writer format.
    void updateFormats();
    // Lists the depths 8 to 32 (the stored one selected and sent, at most
    // 24), or for MP3 the encoder settings with the writer's own depth;
    // empty in 1-bit output.
    void updateBits();

    // Source selection, track table and track information
    // (clMainWindowSource.cpp, clMainWindowTracks.cpp,
    // clMainWindowTrackInfo.cpp); each does nothing while there is no engine.

    // True when strText holds ':' and the part before the first ':' has two
    // or more characters: an address with a scheme. Never throws.
    static bool isURI(const QString &strText);
    // True when strText ends in ".m3u", ".m3u8" or ".pls", in any case.
    static bool isPlaylistName(const QString &strText);
    // Clears the status bar's message, then shows strText until the next.
    virtual void showStatus(const QString &strText);
    // Puts strText into the source line as the source in use: leaving the
    // line unedited selects nothing.
    void showSource(const QString &strText);
    // The rate list from the filter and dither combos, only while the
    // engine is stopped. Passes on what the engine throws.
    void updateRates();
    // With a transport that is not an empty playlist: the engine's splice
    // list for the format, source and destination controls (cleared for no
    // format or destination; a subfolder of format, rate and channel count
    // when the destination is the source folder, created first; cleared
    // with a '!' line when an output path is a track's own source file).
    // Logs '!' what fails.
    void updateSplices();
    // The splices, then one row per track of the transport appended to the
    // table (number, length, source, destination). Without a transport
    // logs '!' "clMainWindow::updateTrackList(): clTarvanelEngine::
    // GetTransport() == NULL" and leaves the table as it is.
    void updateTrackList();
    // The same for the tracks beyond the table's rows only; when the first
    // track was among them, the rate list after. Logs '!' with its prefix.
    void updateTrackListMissing();
    // The first panel: counter, album artist, album, the engine's mode,
    // filter and shaper names and the two counts; a limited count above the
    // last one turns the dial red. Passes on what the engine throws.
    void showTrackInfo(const QString &strCounter, uint uiLimited, uint uiApodizing);
    // The second panel: time, the track's texts, the source format and,
    // for a non-zero uiRate, the output format.
    void showTimeInfo(const QString &strTime, uint uiRate, uint uiBits, uint uiChannels);
    // The source format text from the transport's current track; kept when
    // there is none. Passes on what the transport throws.
    void updateFormatText();
    // For a track of the transport: its texts, the format text and the
    // picture (decoded, the default one, or fetched from its http or https
    // address, which any later call makes stale), then trackChanged and
    // showOffloadStatus. Passes on what the engine and the transport throw.
    void loadTrackImage(uint uiTrack);

    // The status display (clMainWindowDisplay.cpp).

    // With an engine: the GPU offload of the resampler and the convolution
    // in the status bar for 10 s and in the log. Catches everything, logged
    // '#' "clMainWindow::showOffloadStatus(): " + its text.
    void showOffloadStatus();

Q_SIGNALS:
    // Whenever the track picture is set: the picture, the four texts of the
    // track information display, the source's rate, valid bits, channels and
    // float flag, the output rate, true, and the mode, resampling and dither
    // texts.
    void trackChanged(const QImage &imgPicture, const QString &strText1, const QString &strText2,
                      const QString &strText3, const QString &strText4, uint uiSampleRate, uint uiBits,
                      uint uiChannels, bool bFloat, uint uiOutputRate, bool bValid, const QString &strMode,
                      const QString &strResampling, const QString &strDither);
    // The engine state, the track number, the elapsed minutes and seconds and
    // the status counter, at every display refresh.
    void statusChanged(int iState, uint uiTrack, int iMinutes, int iSeconds, uint uiCounter);
    // The track number and count, the elapsed and remaining minutes and
    // seconds and the status counter, once per elapsed second while playing.
    void positionChanged(uint uiTrack, uint uiTracks, int iMinutes, int iSeconds, int iRemainMinutes,
                         int iRemainSeconds, uint uiCounter);
    // The mode, resampling and dither indices and the volume in dB, after the
    // defaults are applied.
    void selectionsChanged(int iMode, int iResampling, int iDither, double dVolume);
    // A status-bar text and its display time in milliseconds, from any thread.
    void message(const QString &strText, int iTimeout);

protected:
    // Closing, saved window state and drops (clMainWindowState.cpp,
    // clMainWindowDrop.cpp).

    // Logs ' ' "Store GUI state", stores the front panel unless the last
    // engine creation failed, then "geometry", "state", "splitter" and
    // "tracksgeo", and accepts.
    void closeEvent(QCloseEvent *pEvent) override;
    // Accepts a drag that carries URLs; any other is refused.
    void dragEnterEvent(QDragEnterEvent *pEvent) override;
    // With an engine and URLs: the source line cleared, a new playlist
    // unless the playlist is current, then each folder, playlist file, other
    // existing file or non-file address added to it, each logged; a local
    // path that exists no more only logs "Drop event: ". Logs '!'
    // "clMainWindow::dropEvent(): " + what ends it.
    void dropEvent(QDropEvent *pEvent) override;

protected Q_SLOTS:
    // Runs uninitialize().
    void appAboutToQuit();
    void setTransport(const clString &strSource);
    void setTransport2(int iKind, const QString &strSource);
    void startPlay(bool bPaused = false);
    void infoRetry();
    // A downloaded cover picture.
    void networkReply(QNetworkReply *pReply);

public Q_SLOTS:
    void exitTriggered(bool bChecked = false);
    void settingsTriggered(bool bChecked = false);
    void dsdiffTriggered(bool bChecked = false);
    void exportSettingsTriggered(bool bChecked = false);
    void importSettingsTriggered(bool bChecked = false);
    void convolverTriggered(bool bChecked = false);
    void pipelineTriggered(bool bChecked = false);
    void balanceTriggered(bool bChecked = false);
    void aboutTriggered(bool bChecked = false);
    void clearDataTriggered(bool bChecked = false);
    void playTriggered(bool bChecked = false);
    void pauseTriggered(bool bChecked = false);
    void stopTriggered(bool bChecked = false);
    void previousTriggered(bool bChecked = false);
    void nextTriggered(bool bChecked = false);
    void backwardTriggered(bool bChecked = false);
    void forwardTriggered(bool bChecked = false);
    void convolutionTriggered(bool bChecked = false);
    void invertTriggered(bool bChecked = false);
    void repeatTriggered(bool bChecked = false);
    void repeatChanged(int iState);
    void clearPlaylistTriggered(bool bChecked = false);
    void openPlaylistTriggered(bool bChecked = false);
    void savePlaylistTriggered(bool bChecked = false);
    void activatePlaylistTriggered(bool bChecked = false);
    void meterToggled(bool bChecked = false);
    void timeClicked(bool bChecked = false);
    void remainClicked(bool bChecked = false);
    void totalRemainClicked(bool bChecked = false);
    void filter20kChanged(int iState);
    void freeRunChanged(int iState);
    void volumeChanged(int iValue);
    void browseClicked(int iSide);
    void transportSelected(const QString &strSource, bool bStart = false);
    void playlistAdd(const QString &strSource, bool bTransient = false);
    void playlistRemove(int iRow);
    void playlistMoveUp(int iRow);
    void playlistMoveDown(int iRow);
    void playlistClear();
    void trackSelected();
    void trackActivated(int iRow);
    void trackActivated2(int iRow);
    void resamplerChanged(int iIndex);
    void ditherChanged(int iIndex);
    void bitsChanged(int iIndex);
    void formatChanged(int iIndex);
    void rateChanged(int iIndex);
    void modeChanged(int iIndex);
    void sourceEditChanged();
    void destinationEditChanged();
    void setDisplay(int iMode);
    void updateDisplay();
    void timerStop();
    void timerRestart();
    void stopRequest();
    void positionUpdated();
    void playActivated();
    void pauseActivated();
    void stopActivated();
    void previousActivated();
    void nextActivated();
    void backwardActivated();
    void forwardActivated();
    void convolutionActivated();
    void invertActivated();
    void repeat1Activated();
    void repeatAllActivated();
    void randomActivated();
    void volumeDownActivated();
    void volumeUpActivated();
    void volumeMuteActivated();
    void volumeAdjusted(double dValue);
    void positionValueChanged(int iValue);
    void configurationLoad(const QString &strFile);
    // The start-up's end, once the splash timer fires: the saved layout
    // (unless "--nostate"; each value that fails logged '#' and removed),
    // the window shown, the splash closed, the engine made with the defaults
    // and the front panel (a failure logged '!' "createEngine(): " + its
    // text, then the device warning), and with two or more start-up files
    // the destination, the source folder or the playlist entries and the
    // format override.
    void splashDone();

private:
    // The log hook: lines of level '!', '#' and '?' become message("<level>
    // <text>" and ": <detail>" when there is one, 10000), on the logging
    // thread.
    static void logCallback(void *vpWindow, char cLevel, const char *cpText, const char *cpDetail);

    void addToolBarActions();
    void addShortcuts();
    void preparePalettes();
    void connectControls();
    // createEngine's steps.
    void fillModes();
    void addSources(const clXmlElement &EngineElement);
    void addCaptureSources(const clXmlElement &InputElement);
    void addEngineSource(const QString &strSource);
    // splashDone's steps: the four layout values, and the start-up files.
    void restoreLayout();
    void takeStartupFiles();
    // The command line's format: first the output mode that offers it (the
    // same real or null output), then the format; the status line says so
    // when it still cannot be selected.
    void selectFormatOverride();
    // With a configured convolution: Conv(true), its result on the action.
    void switchConvolutionOn();
    // Source selection's steps.
    void selectTransport(uint32_t uKind, const QString &strName, const QString &strStatus);
    void afterTransportSelected(bool bRatesAlways);
    // updateSplices' steps: the transport's source files (real paths); the
    // folder being read when the destination is it (the source line's text
    // when that names it, else the destination as given when it holds one
    // of those files), empty otherwise; whether a splice would overwrite one
    // of those files.
    QSet<QString> sourceFiles();
    QString sourceFolderOf(const QString &strDestination, const QSet<QString> &Sources) const;
    // ", not converted: " and the names of the tracks the folder splices
    // leave out; empty when none is or the splices are no folder's.
    QString leftOutNote();
    static bool splicesOverwriteSources(const std::deque<clSplice> &Splices, const QSet<QString> &Sources);
    // The rows of the tracks from the first (else those without a row),
    // failures logged '!' behind cpPrefix.
    void appendTrackRows(const char *cpPrefix, bool bFromFirst, bool bNameFallback);
    void appendTrackRows(bool bFromFirst, bool bNameFallback);
    void emitTrackChanged();

    // Playlist editing and the menu's settings actions
    // (clMainWindowPlaylist.cpp, clMainWindowMenus.cpp).
    // The track table emptied to its headers and rebuilt with its signals
    // blocked.
    void refreshClearedTable();
    // The folder stored under strKey in the window's group, else the home
    // folder.
    QString rememberedFolder(const char *cpKey) const;
    // The editing dialogs' run: fnMake's dialog over Element run modally
    // (an empty maker counts as cancelled); with bStopOnAccept playback
    // stops as soon as it is accepted, before the dialog writes back. Once
    // accepted, the settings document is written and the engine re-created.
    // True when accepted; throws what the maker, the write and the
    // re-creation throw.
    bool editSettings(const EditDialogMakers::Maker &fnMake, clXmlElement &Element, bool bStopOnAccept);
    // For a document from elsewhere: when it holds "script", "pre_script"
    // or "post_script" values (commands the capture source runs through
    // the shell), asks whether to keep them and removes them unless Yes.
    void confirmImportedScripts(clXmlElement &Root);
    // Root becomes the settings document (the old one deleted) and the
    // "interface" element is taken from it.
    void replaceSettingsDocument(clXmlElement *pRoot);

    // Playback and volume helpers (clMainWindowPlayback.cpp,
    // clMainWindowVolume.cpp, clMainWindowDisplay.cpp).
    // 1 with "1" checked, else 2 with "Rpt" checked, else 0.
    int32_t repeatMode() const;
    // The convolution, repeat and random settings to the engine.
    void handOverPlaySettings(QTarvanelEngine &Engine);
    // The busy indicator, made when there is none, (re)started.
    void showBusy();
    // Deletes the busy indicator, if any.
    void removeBusy();
    // The dial's action, while the dial is enabled.
    void stepDial(QAbstractSlider::SliderAction eAction);
    // A checked time button: the display mode here and in the engine.
    void chooseDisplayMode(bool bChecked, int32_t iNewMode);

    bool bVolumeControl = false;
    bool bDirectSDM = true;
    bool bInvert = false;
    bool bDeviceFailed = false;
    bool bNoState = false;
    int32_t iMode = 0;
    int32_t iFilter = 24;
    int32_t iOversampling = 22;
    int32_t iDither = 5;
    int32_t iBits = 24;
    int32_t iModulator = 10;
    int32_t iPcmRateBound = 192000;
    int32_t iSdmRateBound = 2822400;
    int32_t iConvolutionEngine = 1;  // overlap-add
    int32_t iFormatOverride = 0;     // writer type code, 0 none
    int32_t iLastTrack = -1;
    uint32_t uiChosenRate = 0;
    uint32_t uiLastLimited = 0;
    double dVolume = 0.0;  // dB
    // The run from Play to its end: running while one is under way; the
    // seconds of the last one ended.
    QElapsedTimer RunClock;
    double dRunSeconds = 0.0;
    int32_t iMaximized = 0;
    int32_t iDisplayMode = 0;
    QString strAlbumArtist, strArtist, strPerformer, strComposer, strAlbum, strTitle, strGenre, strDate,
        strSourceFormat;
    QImage imgCover;
    // The source line's last handled text: Qt 5 reports the line again when it
    // loses the focus, an unchanged text is not taken twice.
    bool bSourceEditHandled = false;
    QString strSourceEditHandled;
    // The cover request whose reply is awaited; null when none is.
    QPointer<QNetworkReply> pCoverReply;

    // Tool-bar actions in their order on the bar.
    QAction *pActionPlay = nullptr;
    QAction *pActionPause = nullptr;
    QAction *pActionStop = nullptr;
    QAction *pActionPrevious = nullptr;
    QAction *pActionNext = nullptr;
    QAction *pActionBackward = nullptr;
    QAction *pActionForward = nullptr;
    QAction *pActionConvolution = nullptr;
    QAction *pActionInvert = nullptr;
    QAction *pActionRepeat1 = nullptr;
    QAction *pActionRepeatAll = nullptr;
    QAction *pActionRandom = nullptr;
    QAction *pActionClearPlaylist = nullptr;
    QAction *pActionOpenPlaylist = nullptr;
    QAction *pActionSavePlaylist = nullptr;
    QAction *pActionActivatePlaylist = nullptr;
    QAction *pActionMeter = nullptr;
    // Media key, then its keyboard twin, for each of the seven commands.
    std::array<QShortcut *, 14> Shortcuts{};

    QPalette palNormal, palWarning, palAlarm;
    clDialogProgress *pProgress = nullptr;
    QSettings *pSettings = nullptr;
    QNetworkAccessManager *pNetwork = nullptr;
    clDialogMeter *pMeter = nullptr;
    QStringList ArgList;  // without the program path
    clString strBackendOverride;
    clString strCdDrive;
    // The sources the current engine's creation added to comboBoxSource.
    QStringList EngineSources;
    clXmlElement *pSettingsDoc = nullptr;  // owned
    clXmlElement *pInterface = nullptr;    // in pSettingsDoc
};
