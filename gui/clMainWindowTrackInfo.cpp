// The two track panels, the source format text and the cover picture, also
// when it is downloaded.
#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QUrl>
#include <cstring>
#include <exception>

#include "engine/QTarvanelEngine.h"
#include "gui/SIFormat.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "sources/clAudioTransport.h"
#include "track/clTrackInfo.h"

namespace
{

const QLatin1String cpHtmlHead("<!DOCTYPE html><html><head><meta name=\"qrichtext\" content=\"1\" /></head><body>");
const QLatin1String cpHtmlTail("</body></html>");

// Tag texts come from files and streams: shown as text, never as markup.
QString tagText(const QString &strTag)
{
    return strTag.toHtmlEscaped();
}

}  // namespace

// Rebuilds the whole panel text from the stored tag texts and the engine's current names, so the
// tags must be set before the call. Without an engine the old text and the limiter mark stay.
void clMainWindow::showTrackInfo(const QString &strCounter, uint uiLimited, uint uiApodizing)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr)
        return;
    QString strHtml = cpHtmlHead;
    strHtml += QStringLiteral("<font size=\"+2\">") + tr("<b>Track: </b>") + strCounter + QStringLiteral("</font>");
    strHtml += tr("<br><b>Artist: </b>") + tagText(strAlbumArtist);
    strHtml += tr("<br><b>Album: </b>") + tagText(strAlbum);
    strHtml += tr("<br><br><b>Mode: </b>") + QString::fromUtf8(pEngine->GetModeName());
    strHtml += tr("<br><b>Filter: </b>") + QString::fromUtf8(pEngine->GetFilterName());
    strHtml += tr("<br><b>Shaper: </b>") + QString::fromUtf8(pEngine->GetShaperName());
    strHtml += tr("<br><b>Limited / Apod: </b>") + QString::number(uiLimited) + QStringLiteral(" / ") +
               QString::number(uiApodizing);
    strHtml += cpHtmlTail;
    labelAlbum->setText(strHtml);
    // Only a rise in the count turns the dial to the alarm colours: after 3, a 5 does so and a
    // second 5 does not. A lower count, such as the 0 passed at stop, just lowers the mark; the
    // colours stay until setDialPalette() sets them anew.
    if (uiLimited > uiLastLimited)
        dialVolume->setPalette(palAlarm);
    uiLastLimited = uiLimited;
}

// Needs no engine, unlike showTrackInfo(): it works from the stored texts and its arguments alone.
void clMainWindow::showTimeInfo(const QString &strTime, uint uiRate, uint uiBits, uint uiChannels)
{
    QString strHtml = cpHtmlHead;
    strHtml += QStringLiteral("<font size=\"+2\">") + tr("<b>Time: </b>") + strTime + QStringLiteral("</font>");
    strHtml += tr("<br><b>Artist: </b>") + tagText(strArtist);
    strHtml += tr("<br><b>Composer: </b>") + tagText(strComposer);
    strHtml += tr("<br><b>Performer: </b>") + tagText(strPerformer);
    strHtml += tr("<br><b>Song: </b>") + tagText(strTitle);
    strHtml += tr("<br><b>Genre: </b>") + tagText(strGenre);
    strHtml += tr("\t<b>Date: </b>") + tagText(strDate);
    strHtml += tr("<br><br><b>Format: </b>") + strSourceFormat;
    // A rate of 0 stands for no output format, as at stop: the source format then appears without
    // the arrow and the three output values.
    if (uiRate != 0)
        strHtml += QStringLiteral(" &#8594; ") + formatSIValue(uiRate) + QStringLiteral(" / ") +
                   QString::number(uiBits) + QStringLiteral(" / ") + QString::number(uiChannels);
    strHtml += cpHtmlTail;
    labelTrack->setText(strHtml);
}

// Builds the source format as rate / bits / channels, with an "f" after the bits of float samples,
// so 32-bit float stereo ends in "32f / 2". It only stores the text; showTimeInfo() has to run
// afterwards to show it.
void clMainWindow::updateFormatText()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    clAudioTransport *pTransport = pEngine != nullptr ? pEngine->GetTransport() : nullptr;
    if (pTransport == nullptr)
        return;
    // When the current track lies outside the transport's range, the earlier text is kept.
    const uint32_t uTrack = pTransport->GetCurrentTrack();
    if (uTrack < pTransport->GetFirstTrack() || uTrack > pTransport->GetLastTrack())
        return;
    QString strText = formatSIValue(pTransport->GetSampleRate()) + QStringLiteral(" / ") +
                      QString::number(pTransport->GetSampleBits()) +
                      (pTransport->IsFloat() ? QStringLiteral("f") : QString()) + QStringLiteral(" / ") +
                      QString::number(pTransport->GetSourceChannels());
    // Bit 0 of the features marks an MQA source. Extra info other than 0 is added in the same
    // notation as the sample rate; with 0 the bare mark is shown.
    if ((pTransport->GetFeatures() & 1) != 0)
    {
        const uint64_t uiExtra = pTransport->GetExtraInfo();
        strText += uiExtra != 0 ? QStringLiteral(" [MQA ") + formatSIValue(double(uiExtra)) + QStringLiteral("]")
                                : QStringLiteral(" [MQA]");
    }
    strSourceFormat = strText;
}

// Stores the tags of track uiTrack, then sets the cover and announces both. A track outside the
// transport's range changes nothing, so a download in progress stays awaited. The format text and
// the picture come from calls without a track number: they follow the transport's own state, not
// uiTrack.
void clMainWindow::loadTrackImage(uint uiTrack)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    clAudioTransport *pTransport = pEngine != nullptr ? pEngine->GetTransport() : nullptr;
    if (pTransport == nullptr || uiTrack < pTransport->GetFirstTrack() || uiTrack > pTransport->GetLastTrack())
        return;
    strAlbumArtist = QString::fromUtf8(pTransport->GetTrackAlbumArtist(uiTrack));
    strArtist = QString::fromUtf8(pTransport->GetTrackArtist(uiTrack));
    strComposer = QString::fromUtf8(pTransport->GetTrackComposer(uiTrack));
    strPerformer = QString::fromUtf8(pTransport->GetTrackPerformer(uiTrack));
    strAlbum = QString::fromUtf8(pTransport->GetTrackAlbum(uiTrack));
    strTitle = QString::fromUtf8(pTransport->GetTrackName(uiTrack));
    strGenre = QString::fromUtf8(pTransport->GetTrackGenre(uiTrack));
    strDate = QString::fromUtf8(pTransport->GetTrackDate(uiTrack));
    updateFormatText();

    // A reply still awaited is for an earlier picture.
    pCoverReply = nullptr;
    const int32_t iKind = pTransport->GetPictureType();
    const char *cpBytes = reinterpret_cast<const char *>(pTransport->GetPicture());
    const uint32_t uSize = pTransport->GetPictureSize();
    static const char *const cpFormats[] = {"JPEG", "PNG", "GIF"};
    // A linked picture arrives later through networkReply(). Until then imgCover keeps its earlier
    // picture, and that is what the label and the signal below get.
    if (iKind == clTrackInfo::PICTURE_LINK)
    {
        // The stored size may count the text's terminating NUL.
        const size_t sizeText = cpBytes == nullptr ? 0 : uSize == uint32_t(-1) ? std::strlen(cpBytes) : strnlen(cpBytes, uSize);
        // The length goes along because the bytes need not end in a NUL. A null pointer gives
        // length 0, and a size of uint32_t(-1) means the size is unknown, so the text runs to its
        // NUL.
        const QUrl Address(QString::fromUtf8(cpBytes, int(sizeText)));
        if (Address.scheme() == QLatin1String("http") || Address.scheme() == QLatin1String("https"))
            pCoverReply = pNetwork->get(QNetworkRequest(Address));
        else
        {
            qDebug("track image address not fetched: %s", Address.toString().toUtf8().constData());
            imgCover.load(QStringLiteral(":/cover.png"));
        }
    }
    else if (iKind >= 2 && iKind <= 4)
    {
        // Kinds 2 to 4 index the table from 0, so kind 3 gives "PNG". The range test above must
        // change together with the table.
        const char *cpFormat = cpFormats[iKind - 2];
        if (cpBytes == nullptr || !imgCover.loadFromData(reinterpret_cast<const uchar *>(cpBytes), int(uSize), cpFormat))
        {
            // An empty image clears the label; otherwise the cover of the previous track would
            // stay beside the new tags.
            imgCover = QImage();
            qDebug("failed to load %s track image", cpFormat);
        }
    }
    else if (!imgCover.load(QStringLiteral(":/cover.png")))
        qDebug("failed to load default track image");
    labelPicture->setPixmap(QPixmap::fromImage(imgCover));
    // Comes after the tags, the format text and the picture are set, because the signal carries
    // the members as they are now.
    emitTrackChanged();
    showOffloadStatus();
}

// The engine and its transport must exist, as neither is tested here; both callers in this file
// test them first.
void clMainWindow::emitTrackChanged()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    clAudioTransport *pTransport = pEngine->GetTransport();
    Q_EMIT trackChanged(imgCover, strPerformer, strArtist, strAlbum, strTitle, pTransport->GetSampleRate(),
                        pTransport->GetSampleBits(), pTransport->GetSourceChannels(), pTransport->IsFloat(),
                        pEngine->GetSampleRate(), true, comboBoxMode->currentText(), comboBoxResampling->currentText(),
                        comboBoxDither->currentText());
}

// Receives the end of a cover download. A reply other than the awaited one is dropped unread, so a
// slow answer for an earlier track cannot replace the cover of the current one.
void clMainWindow::networkReply(QNetworkReply *pReply)
{
    try
    {
        // Only the answer to the latest request shows; earlier ones are stale.
        if (pReply == pCoverReply.data())
        {
            pCoverReply = nullptr;
            QTarvanelEngine *pEngine = pTarvanelEngine;
            if (pEngine != nullptr)
            {
                // Bytes that do not decode give an empty image, which clears the cover. The image
                // is stored even without a transport, but shown and signalled only with one, since
                // emitTrackChanged() reads the transport.
                imgCover = QImage::fromData(pReply->readAll());
                if (pEngine->GetTransport() != nullptr)
                {
                    labelPicture->setPixmap(QPixmap::fromImage(imgCover));
                    emitTrackChanged();
                }
            }
        }
    }
    catch (const std::exception &X)
    {
        qDebug("clMainWindow::networkReply(): %s", X.what());
    }
    // Reached by stale replies and after a caught exception too, as the receiver has to free the
    // reply. The deletion is deferred because the reply may still be delivering the signal that
    // led here.
    pReply->deleteLater();
}
