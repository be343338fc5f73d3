// The source and destination lines: a source text becomes one engine
// transport or a new playlist entry.
#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QStatusBar>
#include <QTableWidget>
#include <exception>
#include <string>

#include "core/clException.h"
#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "sources/clAudioTransport.h"
#include "system/clDirEntry.h"
#include "system/clFileIO.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

void logSlotFailure(const char *cpPrefix, const char *cpText)
{
    Log.Add('#', (std::string(cpPrefix) + cpText).c_str());
}

clString toClString(const QString &strText)
{
    return clString(strText.toUtf8().constData());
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
    statusBarW->clearMessage();
    statusBarW->showMessage(strText, 0);
}

void clMainWindow::sourceEditChanged()
{
    static const char cpPrefix[] = "clMainWindow::sourceEditChanged(): ";
    try
    {
        if (pTarvanelEngine == nullptr || pActionPlay->isChecked())
            return;
        const QString strText = comboBoxSource->currentText();
        const QByteArray Utf8 = strText.toUtf8();
        Log.Add(' ', (std::string("Source edit: ") + Utf8.constData()).c_str());
        qDebug("source edit: %s", Utf8.constData());
        transportSelected(strText, false);
    }
    catch (const std::exception &X)
    {
        logSlotFailure(cpPrefix, X.what());
    }
    catch (...)
    {
        logSlotFailure(cpPrefix, "unknown exception");
    }
}

void clMainWindow::transportSelected(const QString &strSource, bool bStart)
{
    static const char cpPrefix[] = "clMainWindow::transportSelected(): ";
    try
    {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        if (strSource.isEmpty())
        {
            if (!pEngine->IsPlaylistTransport())
            {
                pEngine->PlaylistClear();
                setTransport(clString(""));
            }
            return;
        }
        const clString strText = toClString(strSource);
        const bool bSelect = strText.Equals(strCdDrive) || strSource.startsWith(QLatin1String("cd:")) ||
                             clDirEntry::IsDirectory(strText) || strSource.startsWith(QLatin1String("audio:")) ||
                             strSource.startsWith(QLatin1String("input:")) || isPlaylistName(strSource);
        if (!bSelect)
        {
            const bool bAddress = isURI(strSource);
            if (!bAddress && !clDirEntry::IsFile(strText))
                return;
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
    }
    catch (const std::exception &X)
    {
        logSlotFailure(cpPrefix, X.what());
    }
    catch (...)
    {
        logSlotFailure(cpPrefix, "unknown exception");
    }
}

void clMainWindow::selectTransport(uint32_t uKind, const QString &strName, const QString &strStatus)
{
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
    if (bRatesAlways || comboBoxMode->currentData().toInt() >= 0)
        updateRates();
    updateSDMmode();
}

void clMainWindow::setTransport(const clString &strSource)
{
    static const char cpPrefix[] = "clMainWindow::setTransport(): ";
    try
    {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        stopTriggered(false);
        setTrackTableHeaders();
        const clString *pCdDrive = nullptr;
        if (pSettingsDoc != nullptr && pSettingsDoc->GetElement("engine").GetAttribute(&pCdDrive, "cd_drive"))
            strCdDrive = *pCdDrive;

        const QString strText = QString::fromUtf8(strSource.c_str());
        if ((strSource.BeginsWith("cd:") || strSource.Equals(strCdDrive)) && !strCdDrive.IsEmpty())
            selectTransport(clAudioTransport::TRANSPORT_CD, QString::fromUtf8(strCdDrive.c_str()), tr("CD transport"));
        else if (strSource.BeginsWith("audio:"))
            selectTransport(clAudioTransport::TRANSPORT_AUDIO, strText, tr("Audio input transport"));
        else if (strSource.BeginsWith("input:"))
            selectTransport(clAudioTransport::TRANSPORT_AUDIO, strText.mid(6), tr("Input transport"));
        else if (!strSource.IsEmpty() && clFileIO::Exists(strSource.c_str()))
        {
            if (clDirEntry::IsFile(strSource))
            {
                pEngine->PlaylistClear();
                selectTransport(clAudioTransport::TRANSPORT_PLAYLIST, strText, tr("Playlist transport"));
            }
            else
            {
                const struct
                {
                    uint32_t uKind;
                    const char *cpStatus;
                } Folders[] = {{clAudioTransport::TRANSPORT_DSD, QT_TR_NOOP("DSDIFF/DSF transport")},
                               {clAudioTransport::TRANSPORT_FLAC, QT_TR_NOOP("FLAC transport")},
                               {clAudioTransport::TRANSPORT_WAV, QT_TR_NOOP("RIFF/AIFF transport")},
                               {clAudioTransport::TRANSPORT_WV, QT_TR_NOOP("WavPack transport")}};
                bool bTaken = false;
                for (const auto &Folder : Folders)
                    if (pEngine->SetTransportLocked(Folder.uKind, strSource.c_str()))
                    {
                        showStatus(tr(Folder.cpStatus));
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
    }
    catch (const std::exception &X)
    {
        logSlotFailure(cpPrefix, X.what());
    }
    catch (...)
    {
        logSlotFailure(cpPrefix, "unknown exception");
    }
}

void clMainWindow::setTransport2(int iKind, const QString &strSource)
{
    static const char cpPrefix[] = "clMainWindow::setTransport2(): ";
    try
    {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        stopTriggered(false);
        setTrackTableHeaders();
        switch (iKind)
        {
            case clAudioTransport::TRANSPORT_CD:
                selectTransport(uint32_t(iKind), strSource, tr("CD transport"));
                break;
            case clAudioTransport::TRANSPORT_FLAC:
                selectTransport(uint32_t(iKind), strSource, tr("FLAC transport"));
                break;
            case clAudioTransport::TRANSPORT_DSD:
                selectTransport(uint32_t(iKind), strSource, tr("DSDIFF/DSF transport"));
                break;
            case clAudioTransport::TRANSPORT_WAV:
                selectTransport(uint32_t(iKind), strSource, tr("RIFF/AIFF transport"));
                break;
            case clAudioTransport::TRANSPORT_WV:
                selectTransport(uint32_t(iKind), strSource, tr("WavPack transport"));
                break;
            case clAudioTransport::TRANSPORT_PLAYLIST:
                pEngine->PlaylistClear();
                selectTransport(uint32_t(iKind), strSource, tr("Playlist transport"));
                break;
            default:
                selectTransport(clAudioTransport::TRANSPORT_NONE, strSource, QString());
                break;
        }
        afterTransportSelected(true);
    }
    catch (const std::exception &X)
    {
        logSlotFailure(cpPrefix, X.what());
    }
    catch (...)
    {
        logSlotFailure(cpPrefix, "unknown exception");
    }
}

void clMainWindow::destinationEditChanged()
{
    static const char cpPrefix[] = "clMainWindow::destinationEditChanged(): ";
    try
    {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr || pActionPlay->isChecked())
            return;
        qDebug("destination edit: %s", comboBoxDestination->currentText().toUtf8().constData());
        if (pEngine->GetTransport() != nullptr)
        {
            setTrackTableHeaders();
            updateTrackList();
        }
    }
    catch (const std::exception &X)
    {
        logSlotFailure(cpPrefix, X.what());
    }
    catch (...)
    {
        logSlotFailure(cpPrefix, "unknown exception");
    }
}
