// Helpers of the source, track-list and track-information tests: fixtures
// made by sox, metaflac and convert, the playlist as an element, the source
// line typed as a person types it, and a loopback HTTP server for covers.
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "system/clXmlElement.h"
#include "tests/gui/RecordingEngine.h"
#include "tests/gui/ToolRunSupport.h"
#include "track/clSplice.h"

// The engine's splice list as the tests give it: building and clearing do
// nothing, the list read is Splices.
inline void answerSplices(clRecordingEngine &E, const std::deque<clSplice> &Splices = {})
{
    E.Skip("WriterCreateSplices");
    E.Skip("WriterClearSplices");
    E.Answer("WriterGetSplices", Splices);
}

// Runs a tool and fails the test when it does not end with 0.
inline void runTool(const QString &strProgram, const QStringList &Args)
{
    const clToolRun Run = spawnTool(strProgram, Args, 60000, true);
    ASSERT_EQ(Run.iExitCode, 0) << strProgram.toStdString() << ": " << Run.strOut;
}

// A mono 16-bit FLAC file of dSeconds of silence at iRate Hz with the given
// Vorbis comments ("TRACKNUMBER=7").
inline void makeFlac(const QString &strPath, double dSeconds, const QStringList &Tags = {}, int iRate = 8000)
{
    runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(iRate),
                                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                    QStringLiteral("16"), strPath, QStringLiteral("trim"), QStringLiteral("0"),
                                    QString::number(dSeconds)});
    for (const QString &strTag : Tags)
        runTool(QStringLiteral("metaflac"), {QStringLiteral("--set-tag=") + strTag, strPath});
}

// A "playlist" element of one "track" per attribute list.
// A text file of strText at strPath; false when it cannot be written.
inline bool writeTextFile(const QString &strPath, const std::string &strText)
{
    QFile File(strPath);
    return File.open(QIODevice::WriteOnly) && File.write(strText.c_str()) == qint64(strText.size());
}

inline clXmlElement playlistOf(const std::vector<std::vector<std::pair<const char *, std::string>>> &Tracks)
{
    clXmlElement Playlist("playlist");
    for (const auto &Attributes : Tracks)
    {
        auto *pTrack = new clXmlElement("track");
        for (const auto &Attribute : Attributes)
            pTrack->SetAttribute(Attribute.first, Attribute.second.c_str());
        Playlist.AppendElement(pTrack);
    }
    return Playlist;
}

// Runs the event loop until fnDone holds or iTimeoutMs pass; whether it
// holds.
template <class Done>
bool waitUntil(Done fnDone, int iTimeoutMs = 60000)
{
    return QTest::qWaitFor(fnDone, iTimeoutMs);
}

// Types strText into the editable combo and presses Return; the keys go to
// the combo, which hands them to its line as the keyboard's do.
inline void typeInto(QComboBox *pCombo, const QString &strText)
{
    pCombo->lineEdit()->clear();
    QTest::keyClicks(pCombo, strText);
    QTest::keyClick(pCombo, Qt::Key_Return);
}

// An HTTP/1.0 server on 127.0.0.1 answering GET requests from a table of
// paths (status 200 with the bytes, after a delay), 404 otherwise; it runs
// on the event loop of the thread that made it.
class clCoverServer : public QTcpServer
{
public:
    clCoverServer() { listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
    void Serve(const QString &strPath, const QByteArray &Body, int iDelayMs = 0)
    {
        mapRoutes[strPath] = Route{Body, iDelayMs};
    }
    QString Address(const QString &strPath) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(strPath);
    }
    int Requests() const { return iRequests; }

protected:
    void incomingConnection(qintptr hSocket) override
    {
        auto *pSocket = new QTcpSocket(this);
        pSocket->setSocketDescriptor(hSocket);
        auto pRequest = std::make_shared<QByteArray>();
        QObject::connect(pSocket, &QTcpSocket::readyRead, pSocket, [this, pSocket, pRequest] {
            pRequest->append(pSocket->readAll());
            if (!pRequest->contains("\r\n\r\n"))
                return;
            iRequests++;
            const QString strPath = QString::fromLatin1(pRequest->split(' ').value(1));
            const auto It = mapRoutes.constFind(strPath);
            QByteArray Reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            int iDelay = 0;
            if (It != mapRoutes.constEnd())
            {
                Reply = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(It->Body.size()) + "\r\n\r\n" +
                        It->Body;
                iDelay = It->iDelayMs;
            }
            QTimer::singleShot(iDelay, pSocket, [pSocket, Reply] {
                pSocket->write(Reply);
                pSocket->disconnectFromHost();
            });
        });
        QObject::connect(pSocket, &QTcpSocket::disconnected, pSocket, &QObject::deleteLater);
    }

private:
    struct Route
    {
        QByteArray Body;
        int iDelayMs = 0;
    };
    QMap<QString, Route> mapRoutes;
    int iRequests = 0;
};
