// The track table and the converter's splices behind its "Destination"
// column.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTableWidget>
#include <deque>
#include <exception>
#include <string>

#include "core/clException.h"
#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "sources/clAudioTransport.h"
#include "system/clLogFile.h"
#include "track/clSplice.h"

namespace
{

// The file the converter writes for track uTrack: its own splice, else, for
// splices made by hand, the one at the track's place; empty when none.
QString spliceDestination(const std::deque<clSplice> &Splices, uint32_t uTrack)
{
    // A splice that names the track wins, wherever it stands in the list.
    for (const clSplice &Splice : Splices)
        if (Splice.source == uTrack)
            return QString::fromUtf8(Splice.path.c_str());
    // Tracks count from 1, so track 3 takes Splices[2], and only if that splice names no track
    // (source 0). uTrack must not be 0 here; the loops that call this end at 0.
    if (Splices.size() >= uTrack && Splices[uTrack - 1].source == 0)
        return QString::fromUtf8(Splices[uTrack - 1].path.c_str());
    return QString();
}

void logTrackFailure(const char *cpPrefix, const char *cpText)
{
    Log.Add('!', (std::string(cpPrefix) + cpText).c_str());
}

// The path an existing file or folder resolves to; empty when there is none.
QString canonicalOf(const QString &strPath)
{
    return QFileInfo(strPath).canonicalFilePath();
}

}  // namespace

// The source files of the current transport's tracks, as real paths: a
// folder's files are named relative to it, its addresses whole.
QSet<QString> clMainWindow::sourceFiles()
{
    // The transport is not tested here; updateSplices() does that before it calls.
    clAudioTransport *pTransport = pTarvanelEngine->GetTransport();
    QSet<QString> Sources;
    // The test for 0 ends the loop when there is no first track, and also when the counter wraps
    // after the largest uint32_t, which could never exceed the last track.
    for (uint32_t uTrack = pTransport->GetFirstTrack(); uTrack != 0 && uTrack <= pTransport->GetLastTrack(); uTrack++)
    {
        QString strURI = QString::fromUtf8(pTransport->GetTrackURI(uTrack).c_str());
        if (strURI.startsWith(QLatin1String("file://")))
            strURI.remove(0, 7);
        // Either name may hold the real path, so both are tried. Relative names are skipped
        // because they would be resolved against the program's working directory instead of the
        // source folder.
        for (const QString &strPath : {QString::fromUtf8(pTransport->GetTrackFile(uTrack)), strURI})
            if (QDir::isAbsolutePath(strPath))
            {
                // A file that does not exist has no canonical path and is left out.
                const QString strCanonical = canonicalOf(strPath);
                if (!strCanonical.isEmpty())
                    Sources.insert(strCanonical);
            }
    }
    return Sources;
}

// Returns the folder to build a subfolder in when the destination is the folder being read, else
// an empty text. Equal texts match at once, even when nothing exists at that path.
QString clMainWindow::sourceFolderOf(const QString &strDestination, const QSet<QString> &Sources) const
{
    const QString strSource = comboBoxSource->currentText();
    if (strDestination == strSource)
        return strSource;
    // A destination that is no existing folder cannot be the source folder; the files planned for
    // it are still compared in splicesOverwriteSources().
    if (!QFileInfo(strDestination).isDir())
        return QString();
    const QString strFolder = canonicalOf(strDestination);
    // Canonical paths also match through symbolic links and "..", where the plain texts differ.
    if (QFileInfo(strSource).isDir() && canonicalOf(strSource) == strFolder)
        return strSource;
    // Files given one by one in the destination folder.
    for (const QString &strFile : Sources)
        if (QFileInfo(strFile).path() == strFolder)
            return strDestination;
    return QString();
}

// A planned file that does not exist yet has an empty canonical path and cannot overwrite
// anything. Sources must hold canonical paths, as sourceFiles() returns them, or links would hide
// a match.
bool clMainWindow::splicesOverwriteSources(const std::deque<clSplice> &Splices, const QSet<QString> &Sources)
{
    for (const clSplice &Splice : Splices)
    {
        const QString strCanonical = canonicalOf(QString::fromUtf8(Splice.path.c_str()));
        if (!strCanonical.isEmpty() && Sources.contains(strCanonical))
            return true;
    }
    return false;
}

// Plans anew which files the converter writes, from the destination, format and rate boxes and the
// current transport. Two checks protect the sources: the destination folder is moved aside first,
// then the resulting file paths are compared. A standard exception is logged and not passed on, so
// appendTrackRows() still fills its rows after a failure.
void clMainWindow::updateSplices()
{
    static const char cpPrefix[] = "clMainWindow::updateSplices(): ";
    try
    {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr || pEngine->GetTransport() == nullptr)
            return;
        if (pEngine->IsPlaylistTransport() && pEngine->PlaylistIsEmpty())
            return;
        QString strDestination = comboBoxDestination->currentText();
        // Format 0 or an empty destination means nothing is converted. The splices are cleared so
        // that none from an earlier setting stays in force.
        if (comboBoxFormat->currentData().toInt() == 0 || strDestination.isEmpty())
        {
            pEngine->WriterClearSplices();
            return;
        }
        const QSet<QString> Sources = sourceFiles();
        // Never write into the folder being read: a subfolder of it instead.
        const QString strSourceFolder = sourceFolderOf(strDestination, Sources);
        if (!strSourceFolder.isEmpty())
        {
            // For the source folder "/music", format "F", rate "R" and 2 channels this gives
            // "/music/F R 2ch". cleanPath() removes the double slash when the folder already ends
            // in one.
            strDestination = QDir::cleanPath(strSourceFolder + QLatin1Char('/') + comboBoxFormat->currentText() +
                                             QLatin1Char(' ') + comboBoxRate->currentText() + QLatin1Char(' ') +
                                             QString::number(pEngine->GetChannels()) + QStringLiteral("ch"));
            // A subfolder from an earlier conversion is used again: mkdir() then just returns
            // false.
            QDir().mkdir(strDestination);
        }
        // The engine joins the folder and each name with a separator.
        while (strDestination.size() > 1 && strDestination.endsWith(QLatin1Char('/')) &&
               QFileInfo(strDestination).isDir())
            strDestination.chop(1);
        // An existing folder arrives without trailing slashes, "/out//" as "/out"; a lone "/" is
        // kept.
        pEngine->WriterCreateSplices(clString(strDestination.toUtf8().constData()));
        std::deque<clSplice> Splices;
        // The comparison has to follow the creation, because the engine makes the file names. One
        // clash drops the whole plan, not just the splice concerned.
        if (splicesOverwriteSources(pEngine->WriterGetSplices(Splices), Sources))
        {
            pEngine->WriterClearSplices();
            Log.Add('!', "clMainWindow::updateSplices(): destination overwrites source");
        }
    }
    catch (const std::exception &X)
    {
        logTrackFailure(cpPrefix, X.what());
    }
}

// Names the tracks that have no splice, for the end of the status text in stopTriggered(). The
// text is empty when nothing was left out or there is no transport.
QString clMainWindow::leftOutNote()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    clAudioTransport *pTransport = pEngine != nullptr ? pEngine->GetTransport() : nullptr;
    if (pTransport == nullptr)
        return QString();
    std::deque<clSplice> Splices;
    pEngine->WriterGetSplices(Splices);
    // Splices of their own tracks only: a folder destination.
    if (Splices.empty() || Splices.front().source == 0)
        return QString();
    QStringList Names;
    for (uint32_t uTrack = pTransport->GetFirstTrack(); uTrack != 0 && uTrack <= pTransport->GetLastTrack(); uTrack++)
        if (spliceDestination(Splices, uTrack).isEmpty())
        {
            QString strName = QString::fromUtf8(pTransport->GetTrackFile(uTrack));
            if (strName.isEmpty())
                strName = QString::fromUtf8(pTransport->GetTrackURI(uTrack).c_str());
            Names << strName;
        }
    // The text begins with a comma because it continues a sentence: files a and b give ", not
    // converted: a, b".
    return Names.isEmpty() ? QString() : tr(", not converted: ") + Names.join(QStringLiteral(", "));
}

// Runs the overload below and logs a standard exception under the calling method's name, so a
// missing transport ends up in the log. Without an engine nothing happens.
void clMainWindow::appendTrackRows(const char *cpPrefix, bool bFromFirst, bool bNameFallback)
{
    try
    {
        if (pTarvanelEngine != nullptr)
            appendTrackRows(bFromFirst, bNameFallback);
    }
    catch (const std::exception &X)
    {
        logTrackFailure(cpPrefix, X.what());
    }
}

// Appends one row per track and removes none. updateSplices() has to run before the splices are
// fetched, or the last column would show the previous plan.
void clMainWindow::appendTrackRows(bool bFromFirst, bool bNameFallback)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    clAudioTransport *pTransport = pEngine->GetTransport();
    if (pTransport == nullptr)
        throw clException("clTarvanelEngine::GetTransport() == NULL");
    updateSplices();
    std::deque<clSplice> Splices;
    pEngine->WriterGetSplices(Splices);

    const uint32_t uFirst = pTransport->GetFirstTrack();
    const uint32_t uLast = pTransport->GetLastTrack();
    // Relies on the rows standing for tracks 1 upward: with 5 rows present, appending goes on at
    // track 6.
    const uint32_t uFrom = bFromFirst ? uFirst : uint32_t(tableTracks->rowCount()) + 1;
    for (uint32_t uTrack = uFrom; uTrack != 0 && uTrack <= uLast; uTrack++)
    {
        const int iRow = tableTracks->rowCount();
        tableTracks->insertRow(iRow);
        const uint32_t uNumber = pTransport->GetTrackNumber(uTrack);
        // The cell stays empty for number 0 and for values that are negative as a signed number; 7
        // is shown as "07".
        if (int32_t(uNumber) > 0)
            tableTracks->setItem(iRow, 0, new QTableWidgetItem(QStringLiteral("%1").arg(uNumber, 2, 10, QLatin1Char('0'))));
        int32_t iMinutes = 0;
        int32_t iSeconds = 0;
        pTransport->GetTrackLengthMinSec(uTrack, iMinutes, iSeconds);
        // Only the seconds are padded: 3 minutes and 5 seconds read "3:05".
        tableTracks->setItem(iRow, 1,
                             new QTableWidgetItem(QStringLiteral("%1:%2").arg(iMinutes).arg(iSeconds, 2, 10, QLatin1Char('0'))));
        QString strSource = QString::fromUtf8(pTransport->GetTrackFile(uTrack));
        if (strSource.isEmpty())
            strSource = QString::fromUtf8(pTransport->GetTrackURI(uTrack).c_str());
        // The title is the last resort, used only if the caller allows it; otherwise a track
        // without a file and an address gets an empty cell.
        if (strSource.isEmpty() && bNameFallback)
            strSource = QString::fromUtf8(pTransport->GetTrackName(uTrack));
        tableTracks->setItem(iRow, 2, new QTableWidgetItem(strSource));
        tableTracks->setItem(iRow, 3, new QTableWidgetItem(spliceDestination(Splices, uTrack)));
    }
    for (int iColumn = 0; iColumn < 4; iColumn++)
        tableTracks->resizeColumnToContents(iColumn);
    // True only when appending began at or before the first track, as with an empty table, and
    // there was a track to add. With first track 1 and 5 rows, uFrom is 6 and the rates are left
    // alone.
    if (!bFromFirst && uFrom <= uFirst && uFirst <= uLast)
        updateRates();
}

// Existing rows are not removed here, so the table has to be prepared first; stopTriggered() calls
// setTrackTableHeaders() for that.
void clMainWindow::updateTrackList()
{
    appendTrackRows("clMainWindow::updateTrackList(): ", true, true);
}

// Leaves the rows already shown as they are and adds those for the tracks after them.
void clMainWindow::updateTrackListMissing()
{
    appendTrackRows("clMainWindow::updateTrackListMissing(): ", false, false);
}
