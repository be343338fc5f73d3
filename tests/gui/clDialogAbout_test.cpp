/*
 * Checks the About dialog in three stages: the form as constructed, the dialog run modally from a
 * main window, and the way it brings up Qt's own About box. The form is compared with a table of
 * child widgets looked up by object name. The modal stages block inside a nested event loop, so
 * each arranges a timer beforehand that acts from within that loop and ends it. The dialog's
 * application pointer starts null and decides whether Qt's box appears.
 */
#include "GuiTestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "gui/clDialogAbout.h"

namespace
{

// What one child widget must look like; cpName is the object name that findChild() looks for, and
// Geometry is relative to the dialog.
struct AboutControl
{
    const char *cpName;
    const char *cpClass;
    QRect Geometry;
    bool bHidden;
};

// The dialog has no layout to recompute these rectangles, so they are compared exactly.
const AboutControl AboutControls[] = {
    {"labelIcon", "QLabel", {8, 8, 129, 97}, false},
    {"labelTitle", "QLabel", {152, 16, 441, 16}, false},
    {"labelCopyright", "QLabel", {152, 32, 441, 16}, false},
    {"labelRights", "QLabel", {152, 48, 441, 16}, false},
    {"labelTermsRef", "QLabel", {152, 70, 441, 41}, false},
    {"labelASIO", "QLabel", {8, 128, 585, 16}, false},
    {"labelQt", "QLabel", {8, 152, 585, 73}, true},
    {"toolButtonAboutQt", "QToolButton", {560, 200, 30, 25}, true},
    {"buttonBox", "QDialogButtonBox", {512, 328, 81, 32}, false},
};

// Runs Call with a watcher that closes the first message box shown meanwhile
// and returns its title (empty when none showed).
template <typename CALL>
QString closeMessageBoxDuring(CALL Call)
{
    // Declared before Watcher, whose callback writes to it: locals are destroyed in reverse order,
    // so the timer is gone before the string is.
    QString strTitle;
    QTimer Watcher;
    Watcher.setInterval(20);
    // A modal box blocks Call in its own event loop, and the timer keeps firing there. The tick
    // that finds the box notes its title and ends it with done(0), which lets Call return. If Call
    // opens no box and runs no event loop, the timer never fires and the title stays empty.
    QObject::connect(&Watcher, &QTimer::timeout, [&strTitle]() {
        if (auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        {
            strTitle = pBox->windowTitle();
            pBox->done(0);
        }
    });
    Watcher.start();
    Call();
    return strTitle;
}

}  // namespace

TEST(DialogAbout, FixedLayoutForm)
{
    // Outlives the dialog, being declared first; otherwise the parent would delete a child that
    // lives on the stack.
    QWidget Parent;
    clDialogAbout About(&Parent);
    EXPECT_EQ(About.parentWidget(), &Parent);
    EXPECT_EQ(About.objectName(), "dialogAbout");
    EXPECT_EQ(About.windowTitle(), "About");
    EXPECT_EQ(About.size(), QSize(609, 370));
    EXPECT_EQ(About.minimumSize(), QSize(609, 337));
    EXPECT_EQ(About.locale().name(), "en_US");
    EXPECT_FALSE(About.windowIcon().isNull());
    EXPECT_EQ(About.layout(), nullptr);
    EXPECT_EQ(About.pApplication, nullptr);
    About.show();
    for (const AboutControl &Control : AboutControls)
    {
        SCOPED_TRACE(Control.cpName);
        const QWidget *pWidget = About.findChild<QWidget *>(Control.cpName);
        ASSERT_NE(pWidget, nullptr);
        EXPECT_STREQ(pWidget->metaObject()->className(), Control.cpClass);
        EXPECT_EQ(pWidget->parentWidget(), &About);
        EXPECT_EQ(pWidget->geometry(), Control.Geometry);
        EXPECT_EQ(pWidget->isHidden(), Control.bHidden);
    }
    // The picture is measured itself, because the label is only 97 high and its geometry does not
    // tell the pixmap's size.
    EXPECT_EQ(About.labelIcon->pixmap(Qt::ReturnByValue).size(), QSize(128, 128));
    EXPECT_TRUE(About.labelIcon->text().isEmpty());
    // This is the form's own text; the opener is expected to overwrite it, as the next test does.
    EXPECT_EQ(About.labelTitle->text(), "Tarvanel 4 Vantor version 0.0.0");
    EXPECT_TRUE(About.labelCopyright->text().contains("Calderwyn"));
    EXPECT_FALSE(About.labelRights->text().isEmpty());
    EXPECT_EQ(About.labelTermsRef->text(), "See manual for more detailed terms and conditions.");
    EXPECT_EQ(About.labelTermsRef->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_TRUE(About.labelTermsRef->wordWrap());
    EXPECT_EQ(About.labelASIO->text(), "ASIO Technology by Steinberg Media Technologies GmbH.");
    EXPECT_EQ(About.labelQt->textFormat(), Qt::RichText);
    EXPECT_TRUE(About.labelQt->wordWrap());
    EXPECT_TRUE(About.labelQt->text().contains("The Qt Company"));
    EXPECT_EQ(About.labelQt->text().count("<a href=\"https://"), 2);
    EXPECT_EQ(About.toolButtonAboutQt->text(), "...");
    EXPECT_EQ(About.buttonBox->orientation(), Qt::Horizontal);
    EXPECT_EQ(About.buttonBox->standardButtons(), QDialogButtonBox::Ok);
    EXPECT_EQ(About.buttonBox->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(About.buttonBox->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
}

// The opener's title line replaces the form's; OK closes the box accepted,
// the hidden controls stay hidden throughout.
TEST(DialogAbout, OpenedAsTheWindowOpensIt)
{
    auto pWindow = makeMainWindow();
    clDialogAbout About(pWindow.get());
    About.labelTitle->setText(QCoreApplication::applicationName() + " version " + QCoreApplication::applicationVersion());
    About.pApplication = qApp;
    int iResult = -1;
    // Queued before exec(), since exec() does not return until the dialog closes. The callback
    // runs once the dialog's event loop is turning, checks the visible state and clicks OK, which
    // ends that loop.
    QTimer::singleShot(0, &About, [&About]() {
        EXPECT_TRUE(About.isVisible());
        EXPECT_TRUE(About.labelQt->isHidden());
        EXPECT_TRUE(About.toolButtonAboutQt->isHidden());
        EXPECT_EQ(About.labelTitle->text(), "Tarvanel 4 Vantor version 4.22.2");
        About.buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    iResult = About.exec();
    EXPECT_EQ(iResult, QDialog::Accepted);
    EXPECT_TRUE(About.labelQt->isHidden());
    EXPECT_TRUE(About.toolButtonAboutQt->isHidden());
}

// aboutQt() shows Qt's own box only when the dialog holds the application,
// reached through the meta-object or the hidden button's released().
TEST(DialogAbout, AboutQtOnlyWithTheApplication)
{
    struct AboutQtCase
    {
        bool bApplication;
        bool bButton;
    };
    // All four combinations: the application pointer alone must decide the outcome, whichever way
    // the slot is reached.
    const AboutQtCase Cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const AboutQtCase &Case : Cases)
    {
        SCOPED_TRACE(testing::Message() << "application " << Case.bApplication << ", button " << Case.bButton);
        clDialogAbout About;
        if (Case.bApplication)
            About.pApplication = qApp;
        // Emitting released() tests the connection from the button, while invokeMethod() tests
        // that the slot can be called by name and returns false if no such method exists. The
        // ASSERT leaves only the lambda, and the checks after it still run.
        const QString strTitle = closeMessageBoxDuring([&]() {
            if (Case.bButton)
                Q_EMIT About.toolButtonAboutQt->released();
            else
                ASSERT_TRUE(QMetaObject::invokeMethod(&About, "aboutQt"));
        });
        EXPECT_EQ(strTitle, Case.bApplication ? QStringLiteral("About Qt") : QString());
        EXPECT_TRUE(About.toolButtonAboutQt->isHidden());
    }
}
