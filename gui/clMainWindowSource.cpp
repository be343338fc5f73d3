// The source and destination lines: a source text becomes one engine
// transport or a new playlist entry.
#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <exception>
#include <string>

#include "core/clException.h"
#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "sources/clAudioTransport.h"
#include "system/clDirEntry.h"
#include "system/clFileIO.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// Turns the text of the source line into engine calls. sourceEditChanged() filters out repeated
// edits and hands the text to transportSelected(), which either replaces the transport through
// setTransport() or appends a file or address to the playlist. setTransport() works out the kind
// from the text while setTransport2() is given it; both stop playback, go through
// selectTransport(), which throws when the engine refuses, and finish in afterTransportSelected().
// showSource() records text set by code, so that it is not taken for an edit.
clString toClString(const QString &strText)
{
    return clString(strText.toUtf8().constData());
}

// The status text of a selected file kind; null for other kinds.
const char *fileKindStatus(uint32_t uKind)
{
    // A null result also tells setTransport2() that the kind is not one of the file kinds, so a
    // case added here changes what that method accepts.
    switch (uKind)
    {
        case clAudioTransport::TRANSPORT_CD:
            return QT_TRANSLATE_NOOP("clMainWindow", "CD transport");
        case clAudioTransport::TRANSPORT_FLAC:
            return QT_TRANSLATE_NOOP("clMainWindow", "FLAC transport");
        case clAudioTransport::TRANSPORT_DSD:
            return QT_TRANSLATE_NOOP("clMainWindow", "DSDIFF/DSF transport");
        case clAudioTransport::TRANSPORT_WAV:
            return QT_TRANSLATE_NOOP("clMainWindow", "RIFF/AIFF transport");
        case clAudioTransport::TRANSPORT_WV:
            return QT_TRANSLATE_NOOP("clMainWindow", "WavPack transport");
        default:
            return nullptr;
    }
}

}  // namespace

bool clMainWindow::isURI(const QString &strText)
{
    return strText.indexOf(QLatin1Char(':')) >= 2;
}

bool clMainWindow::isPlaylistName(const QString &strText)
{
    for (const char *cpSuffix : {".m3u", ".m3u8", ".pls"})
        if (strText.endsWith(QLatin1String(cpSuffix), Qt::CaseInsensitive))
            return true;
    return false;
}

void clMainWindow::showStatus(const QString &strText)
{
    // The timeout of 0 keeps the text until another message replaces it or it is cleared.
    statusBarW->clearMessage();
    statusBarW->showMessage(strText, 0);
}

void clMainWindow::showSource(const QString &strText)
{
    comboBoxSource->setEditText(strText);
    // The modified flag, bSourceEditHandled and strSourceEditHandled are checked together in
    // sourceEditChanged(); all three must be set here, or the next editingFinished would select
    // the source again.
    comboBoxSource->lineEdit()->setModified(false);
    bSourceEditHandled = true;
    strSourceEditHandled = strText;
}

void clMainWindow::sourceEditChanged()
{
    runLogged("clMainWindow::sourceEditChanged(): ", [&] {
        if (pTarvanelEngine == nullptr || pActionPlay->isChecked())
            return;
        const QString strText = comboBoxSource->currentText();
        QLineEdit *pEdit = comboBoxSource->lineEdit();
        // Qt emits editingFinished on Return and again when the line loses focus. An unmodified
        // line with the text already handled is such a repeat, and acting on it would restart the
        // transport or add the same file twice.
        if (bSourceEditHandled && !pEdit->isModified() && strText == strSourceEditHandled)
            return;
        // Recorded before the transport is selected, so that a source that fails is not tried
        // again until the line is edited.
        pEdit->setModified(false);
        bSourceEditHandled = true;
        strSourceEditHandled = strText;
        const QByteArray Utf8 = strText.toUtf8();
        Log.Add(' ', (std::string("Source edit: ") + Utf8.constData()).c_str());
        qDebug("source edit: %s", Utf8.constData());
        transportSelected(strText, false);
    });
}

void clMainWindow::transportSelected(const QString &strSource, bool bStart)
{
    runLogged("clMainWindow::transportSelected(): ", [&] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        if (strSource.isEmpty())
        {
            // Emptying the line means going back to the playlist; when the playlist is already the
            // transport, its entries are kept.
            if (!pEngine->IsPlaylistTransport())
            {
                pEngine->PlaylistClear();
                setTransport(clString(""));
            }
            return;
        }
        const clString strText = toClString(strSource);
        // These texts stand for a whole source and replace the transport; anything else becomes
        // one more playlist entry. The prefixes have to be tested before isURI(), which would take
        // "cd:" for an address because its colon is at index 2.
        const bool bSelect = strText.Equals(strCdDrive) || strSource.startsWith(QLatin1String("cd:")) ||
                             clDirEntry::IsDirectory(strText) || strSource.startsWith(QLatin1String("audio:")) ||
                             strSource.startsWith(QLatin1String("input:")) || isPlaylistName(strSource);
        if (!bSelect)
        {
            const bool bAddress = isURI(strSource);
            // Text that is neither an address nor an existing file, such as a half-typed path, is
            // ignored and the transport stays.
            if (!bAddress && !clDirEntry::IsFile(strText))
                return;
            // An entry can only join a playlist, so another kind of transport is first replaced by
            // an empty one; an active playlist keeps its entries.
            if (!pEngine->IsPlaylistTransport())
            {
                pEngine->PlaylistClear();
                setTransport(clString(""));
            }
            if (bAddress)
                pEngine->PlaylistAddURI(strText.c_str(), 0, 0, nullptr, false, false);
            else
                pEngine->PlaylistAddFile(strText.c_str());
            updateTrackListMissing();
            // Rows count from 0, so the last of 4 rows is row 3. This relies on the table having
            // been updated just above.
            if (bStart)
                tableTracks->setCurrentCell(tableTracks->rowCount() - 1, 0);
            return;
        }
        setTransport(strText);
        loadTrackImage(1);
        showTrackInfo(QStringLiteral("00 / 00"), 0, 0);
        showTimeInfo(QStringLiteral("00:00"), 0, 0, 0);
        if (bStart)
            startPlay(false);
    });
}

void clMainWindow::selectTransport(uint32_t uKind, const QString &strName, const QString &strStatus)
{
    // Needs an engine, which the callers have checked. The throw skips the status text and the
    // caller's afterTransportSelected().
    if (!pTarvanelEngine->SetTransportLocked(uKind, toClString(strName).c_str()))
        throw clException("clTarvanelEngine::SetTransport(): failed");
    showStatus(strStatus);
}

void clMainWindow::afterTransportSelected(bool bRatesAlways)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    const bool bPlaylist = pEngine->IsPlaylistTransport();
    pActionClearPlaylist->setEnabled(bPlaylist);
    pActionSavePlaylist->setEnabled(bPlaylist);
    pActionActivatePlaylist->setEnabled(!bPlaylist);
    updateTrackList();
    // setTransport() leaves the rates alone while the current mode's value is negative;
    // setTransport2() passes true and updates them regardless.
    if (bRatesAlways || comboBoxMode->currentData().toInt() >= 0)
        updateRates();
    updateSDMmode();
}

void clMainWindow::setTransport(const clString &strSource)
{
    runLogged("clMainWindow::setTransport(): ", [&] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        stopTriggered(false);
        setTrackTableHeaders();
        const clString *pCdDrive = nullptr;
        // Read again on each call, so a drive changed in the settings takes effect with the next
        // source.
        if (pSettingsDoc != nullptr && pSettingsDoc->GetElement("engine").GetAttribute(&pCdDrive, "cd_drive"))
            strCdDrive = *pCdDrive;

        const QString strText = QString::fromUtf8(strSource.c_str());
        // Text after "cd:" is not used; the configured drive is opened. The check for an empty
        // strCdDrive matters because an empty source would otherwise equal an empty drive and be
        // taken for a CD instead of the playlist.
        if ((strSource.BeginsWith("cd:") || strSource.Equals(strCdDrive)) && !strCdDrive.IsEmpty())
            selectTransport(clAudioTransport::TRANSPORT_CD, QString::fromUtf8(strCdDrive.c_str()),
                            tr(fileKindStatus(clAudioTransport::TRANSPORT_CD)));
        else if (strSource.BeginsWith("audio:"))
            selectTransport(clAudioTransport::TRANSPORT_AUDIO, strText, tr("Audio input transport"));
        else if (strSource.BeginsWith("input:"))
            selectTransport(clAudioTransport::TRANSPORT_AUDIO, strText.mid(6), tr("Input transport"));
        else if (!strSource.IsEmpty() && clFileIO::Exists(strSource.c_str()))
        {
            // An existing file is opened as a playlist here; single audio files were already
            // turned into entries by transportSelected().
            if (clDirEntry::IsFile(strSource))
            {
                pEngine->PlaylistClear();
                selectTransport(clAudioTransport::TRANSPORT_PLAYLIST, strText, tr("Playlist transport"));
            }
            else
            {
                bool bTaken = false;
                // For a folder, the first kind the engine accepts wins, so the order decides for a
                // folder that several kinds would accept.
                for (const uint32_t uKind : {clAudioTransport::TRANSPORT_DSD, clAudioTransport::TRANSPORT_FLAC,
                                             clAudioTransport::TRANSPORT_WAV, clAudioTransport::TRANSPORT_WV})
                    if (pEngine->SetTransportLocked(uKind, strSource.c_str()))
                    {
                        showStatus(tr(fileKindStatus(uKind)));
                        bTaken = true;
                        break;
                    }
                if (!bTaken)
                    throw clException("clTarvanelEngine::SetTransport(): failed");
            }
        }
        else
            selectTransport(clAudioTransport::TRANSPORT_PLAYLIST, strText, tr("Playlist transport"));
        afterTransportSelected(false);
    });
}

void clMainWindow::setTransport2(int iKind, const QString &strSource)
{
    runLogged("clMainWindow::setTransport2(): ", [&] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        stopTriggered(false);
        setTrackTableHeaders();
        // A kind other than the playlist that has no status text in fileKindStatus() ends as
        // TRANSPORT_NONE with an empty status.
        const uint32_t uKind = uint32_t(iKind);
        if (uKind == clAudioTransport::TRANSPORT_PLAYLIST)
        {
            pEngine->PlaylistClear();
            selectTransport(uKind, strSource, tr("Playlist transport"));
        }
        else if (const char *cpStatus = fileKindStatus(uKind))
            selectTransport(uKind, strSource, tr(cpStatus));
        else
            selectTransport(clAudioTransport::TRANSPORT_NONE, strSource, QString());
        afterTransportSelected(true);
    });
}

void clMainWindow::destinationEditChanged()
{
    runLogged("clMainWindow::destinationEditChanged(): ", [&] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr || pActionPlay->isChecked())
            return;
        qDebug("destination edit: %s", comboBoxDestination->currentText().toUtf8().constData());
        // With no transport there are no tracks to list, so the table is left as it is.
        if (pEngine->GetTransport() != nullptr)
        {
            setTrackTableHeaders();
            updateTrackList();
        }
    });
}
