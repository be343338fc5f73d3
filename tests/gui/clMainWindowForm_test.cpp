/*
 * Builds the main window without an engine and checks its widget tree, start values, texts,
 * translation contexts and a few reactions to keys and clicks. Two tables drive the broad checks:
 * one pairs object names with class names, the other names a Qt property and the text it must
 * hold. Each test makes its own window through makeMainWindow(), so no widget state passes between
 * tests. The default locale and the installed translators belong to the process, so the tests that
 * change them put them back as soon as the window is built.
 */
#include "GuiTestSupport.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace
{

struct FormObject
{
    const char *cpName;
    // Compared with the exact name in the object's meta-object, so replacing a widget by a
    // subclass with its own Q_OBJECT needs a change here too.
    const char *cpClass;
};

// Layouts, menus and actions can stand beside widgets because they are QObjects as well and are
// found by object name. The check goes one way: a renamed or removed object fails, an added one
// goes unnoticed.
const FormObject FormObjects[] = {
    {"centralwidget", "QWidget"},
    {"verticalLayout", "QVBoxLayout"},
    {"hLayoutTime", "QHBoxLayout"},
    {"labelPicture", "QLabel"},
    {"labelAlbum", "QLabel"},
    {"labelTrack", "QLabel"},
    {"vLayoutMode", "QVBoxLayout"},
    {"radioButtonTime", "QRadioButton"},
    {"radioButtonRemain", "QRadioButton"},
    {"radioButtonTotalRemain", "QRadioButton"},
    {"checkBox20kFilter", "QCheckBox"},
    {"checkBoxFreeRun", "QCheckBox"},
    {"verticalLayoutVolume", "QVBoxLayout"},
    {"dialVolume", "QDial"},
    {"doubleSpinBoxVolume", "QDoubleSpinBox"},
    {"vLayoutControl", "QVBoxLayout"},
    {"horizontalSliderTime", "QSlider"},
    {"hLayoutProc", "QHBoxLayout"},
    {"comboBoxMode", "QComboBox"},
    {"comboBoxResampling", "QComboBox"},
    {"comboBoxDither", "QComboBox"},
    {"comboBoxRate", "QComboBox"},
    {"comboBoxBits", "QComboBox"},
    {"hLayoutSource", "QHBoxLayout"},
    {"comboBoxSource", "QComboBox"},
    {"pushButtonSourceBrowse", "QPushButton"},
    {"hLayoutDestination", "QHBoxLayout"},
    {"comboBoxDestination", "QComboBox"},
    {"comboBoxFormat", "QComboBox"},
    {"pushButtonDestinationBrowse", "QPushButton"},
    {"splitterTransport", "QSplitter"},
    {"tableTracks", "QTableWidget"},
    {"menubar", "QMenuBar"},
    {"menuFile", "QMenu"},
    {"menuMatrix", "QMenu"},
    {"menuTools", "QMenu"},
    {"menuHelp", "QMenu"},
    {"toolBar", "QToolBar"},
    {"statusBarW", "QStatusBar"},
    {"actionSettings", "QAction"},
    {"actionDSDsettings", "QAction"},
    {"actionExportSettings", "QAction"},
    {"actionImportSettings", "QAction"},
    {"actionExit", "QAction"},
    {"actionConvolutionSetup", "QAction"},
    {"actionPipelineSetup", "QAction"},
    {"actionChannelBalance", "QAction"},
    {"actionAbout", "QAction"},
    {"actionClearData", "QAction"},
};

struct FormText
{
    const char *cpName;
    // Read through QObject::property(), so it must be spelled as Qt declares it. An unknown name
    // gives an invalid value that converts to an empty text, which fails because no row expects
    // one.
    const char *cpProperty;
    const char *cpValue;
};

// The "&" is part of the stored text and marks the shortcut letter, so moving it to another letter
// fails the comparison.
const FormText FormTexts[] = {
    {"mainWindow", "windowTitle", "Calderwyn Tarvanel 4 Vantor"},
    {"radioButtonTime", "text", "Time"},
    {"radioButtonRemain", "text", "Remain"},
    {"radioButtonTotalRemain", "text", "Total remain"},
    {"checkBox20kFilter", "text", "20 kHz filter"},
    {"checkBox20kFilter", "toolTip", "20 kHz low-pass filter for PCM sources"},
    {"checkBoxFreeRun", "text", "Free running"},
    {"checkBoxFreeRun", "toolTip", "Free running mode, processing at maximum speed."},
    {"comboBoxMode", "toolTip", "Output mode"},
    {"comboBoxResampling", "toolTip", "Resampling filter\nDoesn't apply for SDM-SDM conversion!"},
    {"comboBoxDither", "toolTip", "Dither/noise-shaper/modulator"},
    {"comboBoxRate", "toolTip", "Sampling rate"},
    {"comboBoxBits", "toolTip", "Number of output bits"},
    {"comboBoxSource", "toolTip", "Source path"},
    {"pushButtonSourceBrowse", "text", "Browse..."},
    {"comboBoxDestination", "toolTip", "Destination path"},
    {"comboBoxFormat", "toolTip", "Output file format"},
    {"pushButtonDestinationBrowse", "text", "Browse..."},
    {"doubleSpinBoxVolume", "suffix", " dBFS"},
    {"menuFile", "title", "&File"},
    {"menuMatrix", "title", "&Matrix"},
    {"menuTools", "title", "&Tools"},
    {"menuHelp", "title", "&Help"},
    {"toolBar", "windowTitle", "toolBar"},
    {"actionSettings", "text", "&Settings..."},
    {"actionDSDsettings", "text", "&DSD source settings..."},
    {"actionExportSettings", "text", "Export settings..."},
    {"actionImportSettings", "text", "Import settings..."},
    {"actionExit", "text", "E&xit"},
    {"actionConvolutionSetup", "text", "Convolution setup..."},
    {"actionPipelineSetup", "text", "Pipeline setup..."},
    {"actionChannelBalance", "text", "Channel balance..."},
    {"actionAbout", "text", "About..."},
    {"actionClearData", "text", "Clear data"},
};

// Object names of a menu's entries, "-" for a separator.
QStringList entriesOf(const QWidget *pMenu)
{
    QStringList Names;
    // actions() returns the entries in display order, so comparing the lists also checks the order
    // and the place of the separators.
    for (const QAction *pAction : pMenu->actions())
        Names << (pAction->isSeparator() ? QStringLiteral("-") : pAction->objectName());
    return Names;
}

}  // namespace

TEST(MainWindowForm, EveryObjectByName)
{
    auto pWindow = makeMainWindow();
    EXPECT_EQ(pWindow->objectName(), "mainWindow");
    for (const FormObject &Object : FormObjects)
    {
        QObject *pObject = pWindow->findChild<QObject *>(Object.cpName);
        // A fatal check, because the next line dereferences the pointer.
        ASSERT_NE(pObject, nullptr) << Object.cpName;
        EXPECT_STREQ(pObject->metaObject()->className(), Object.cpClass) << Object.cpName;
    }
    // A splitter becomes the parent of the widgets put into it, so this shows that the table
    // really sits in the splitter.
    EXPECT_EQ(pWindow->tableTracks->parent(), pWindow->splitterTransport);
    EXPECT_EQ(pWindow->centralWidget(), pWindow->centralwidget);
    // QMainWindow::statusBar() creates a new bar if none was set. Equality therefore proves that
    // the form's own bar was installed.
    EXPECT_EQ(pWindow->statusBar(), pWindow->statusBarW);
    EXPECT_EQ(pWindow->toolBarArea(pWindow->toolBar), Qt::TopToolBarArea);
}

TEST(MainWindowForm, StartStateBeforeAnyEngine)
{
    auto pWindow = makeMainWindow();
    clMainWindow &W = *pWindow;
    // These lists depend on the engine and its settings, so the form itself must not bring any
    // items. An editable box must have an empty edit field as well.
    for (QComboBox *pCombo : {W.comboBoxMode, W.comboBoxResampling, W.comboBoxDither, W.comboBoxRate, W.comboBoxBits,
                              W.comboBoxSource, W.comboBoxDestination, W.comboBoxFormat})
    {
        EXPECT_EQ(pCombo->count(), 0) << pCombo->objectName().toStdString();
        EXPECT_EQ(pCombo->currentText(), QString()) << pCombo->objectName().toStdString();
    }
    for (QComboBox *pCombo : {W.comboBoxRate, W.comboBoxSource, W.comboBoxDestination})
        EXPECT_TRUE(pCombo->isEditable()) << pCombo->objectName().toStdString();
    EXPECT_FALSE(W.comboBoxFormat->isEditable());
    EXPECT_TRUE(W.comboBoxSource->acceptDrops() && W.comboBoxDestination->acceptDrops() &&
                W.tableTracks->acceptDrops() && W.acceptDrops());

    EXPECT_TRUE(W.radioButtonTime->isChecked());
    EXPECT_FALSE(W.radioButtonRemain->isChecked() || W.radioButtonTotalRemain->isChecked());
    EXPECT_FALSE(W.checkBox20kFilter->isChecked() || W.checkBoxFreeRun->isChecked());

    // The dial holds whole numbers from -96 to 0 and starts at its lowest, while the spin box goes
    // from -300 to 120 in tenths. A spin box value such as -120.0 or 6.0 thus has no dial position
    // of its own.
    EXPECT_EQ(W.dialVolume->value(), -96);
    EXPECT_EQ(W.dialVolume->minimum(), -96);
    EXPECT_EQ(W.dialVolume->maximum(), 0);
    EXPECT_EQ(W.dialVolume->notchTarget(), 6.0);
    EXPECT_TRUE(W.dialVolume->notchesVisible());
    EXPECT_EQ(W.doubleSpinBoxVolume->minimum(), -300.0);
    EXPECT_EQ(W.doubleSpinBoxVolume->maximum(), 120.0);
    EXPECT_EQ(W.doubleSpinBoxVolume->singleStep(), 0.1);
    EXPECT_EQ(W.doubleSpinBoxVolume->decimals(), 1);

    // Read before the window is shown, so no window manager has had a chance to change the size.
    EXPECT_EQ(W.size(), QSize(1024, 700));
    EXPECT_EQ(W.minimumSize(), QSize(320, 240));
    // Set on the window itself, from which its child widgets inherit it; the volume box relies on
    // this for its decimal point.
    EXPECT_EQ(W.locale().name(), "en_US");
    EXPECT_FALSE(W.windowIcon().isNull());
    // The icon must carry exactly one size; a further one would make the list longer.
    EXPECT_EQ(W.windowIcon().availableSizes(), QList<QSize>{QSize(128, 128)});

    // pixmap() returns the stored image and not what is drawn, so it measures 264 by 264 although
    // equal minimum and maximum sizes hold the label at 128 by 128.
    EXPECT_EQ(W.labelPicture->pixmap(Qt::ReturnByValue).size(), QSize(264, 264));
    EXPECT_EQ(W.labelPicture->minimumSize(), QSize(128, 128));
    EXPECT_EQ(W.labelPicture->maximumSize(), QSize(128, 128));
    // A QLabel shows either a picture or a text, and setting one clears the other. Text here would
    // mean the picture is gone.
    EXPECT_TRUE(W.labelPicture->text().isEmpty());

    EXPECT_EQ(W.tableTracks->columnCount(), 4);
    EXPECT_EQ(W.tableTracks->rowCount(), 0);
    EXPECT_EQ(W.tableTracks->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(W.tableTracks->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(W.tableTracks->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(W.tableTracks->horizontalHeader()->defaultSectionSize(), 250);
    EXPECT_TRUE(W.tableTracks->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(W.splitterTransport->orientation(), Qt::Vertical);
    EXPECT_EQ(W.horizontalSliderTime->orientation(), Qt::Horizontal);
}

TEST(MainWindowForm, TextsToolTipsAndPlaceholders)
{
    auto pWindow = makeMainWindow();
    for (const FormText &Text : FormTexts)
    {
        // findChild() searches below an object and never returns the object itself, so the
        // window's own row needs the separate branch.
        QObject *pObject = pWindow->objectName() == Text.cpName ? pWindow.get() : pWindow->findChild<QObject *>(Text.cpName);
        ASSERT_NE(pObject, nullptr) << Text.cpName;
        EXPECT_EQ(pObject->property(Text.cpProperty).toString(), QString::fromUtf8(Text.cpValue))
            << Text.cpName << "." << Text.cpProperty;
    }
    // lineEdit() is null for a combo box that is not editable, so these lines depend on both boxes
    // staying editable.
    EXPECT_EQ(pWindow->comboBoxSource->lineEdit()->placeholderText(), "Content source URI");
    EXPECT_EQ(pWindow->comboBoxDestination->lineEdit()->placeholderText(), "Content destination URI");
    EXPECT_TRUE(pWindow->comboBoxSource->lineEdit()->isClearButtonEnabled());
    EXPECT_TRUE(pWindow->comboBoxDestination->lineEdit()->isClearButtonEnabled());

    QStringList Menus;
    // A plain action placed directly in the menu bar has no menu, and menu() would return null
    // here.
    for (const QAction *pAction : pWindow->menubar->actions())
        Menus << pAction->menu()->objectName();
    EXPECT_EQ(Menus, (QStringList{"menuFile", "menuMatrix", "menuTools", "menuHelp"}));
    EXPECT_EQ(entriesOf(pWindow->menuFile), (QStringList{"actionSettings", "actionDSDsettings", "-", "actionExportSettings",
                                                         "actionImportSettings", "-", "actionExit"}));
    EXPECT_EQ(entriesOf(pWindow->menuMatrix), (QStringList{"actionConvolutionSetup", "actionPipelineSetup"}));
    EXPECT_EQ(entriesOf(pWindow->menuTools), QStringList{"actionChannelBalance"});
    EXPECT_EQ(entriesOf(pWindow->menuHelp), (QStringList{"actionAbout", "actionClearData"}));
    // Only actions whose object name begins with "action" are covered, so a checkable action under
    // another name does not fail this.
    for (QAction *pAction : pWindow->findChildren<QAction *>(QRegularExpression("^action")))
        EXPECT_FALSE(pAction->isCheckable()) << pAction->objectName().toStdString();
}

TEST(MainWindowForm, PlaceholderRichTexts)
{
    auto pWindow = makeMainWindow();
    struct
    {
        QLabel *pLabel;
        // The whole label as plain text, with "\n" between paragraphs. The next two fields are the
        // start of it, split where the format changes: "Track: " with its trailing space, then "00
        // / 00".
        const char *cpPlain;
        const char *cpBold;
        const char *cpLarger;
    } const Labels[] = {
        {pWindow->labelAlbum, "Track: 00 / 00\nArtist: \nPerformer: \nAlbum: ", "Track: ", "00 / 00"},
        {pWindow->labelTrack, "Time: 00:00\nSong: \n\n0 / 0 / 0", "Time: ", "00:00"},
    };
    for (const auto &Label : Labels)
    {
        SCOPED_TRACE(Label.pLabel->objectName().toStdString());
        const QString strHtml = Label.pLabel->text();
        // The format must be set explicitly; under automatic detection Qt would decide from the
        // text whether to treat it as HTML.
        EXPECT_EQ(Label.pLabel->textFormat(), Qt::RichText);
        EXPECT_TRUE(strHtml.contains("-//W3C//DTD HTML 4.0//EN"));
        EXPECT_TRUE(strHtml.contains("<meta name=\"qrichtext\" content=\"1\" />"));
        EXPECT_EQ(Label.pLabel->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        EXPECT_EQ(Label.pLabel->frameShape(), QFrame::StyledPanel);
        EXPECT_EQ(Label.pLabel->frameShadow(), QFrame::Sunken);

        // The HTML is parsed and then judged by its text and character formats, so these checks do
        // not depend on how the markup is written.
        QTextDocument Doc;
        Doc.setHtml(strHtml);
        EXPECT_EQ(Doc.toPlainText().toStdString(), Label.cpPlain);
        // First line: the bold label, then the value, both two sizes above the rest.
        const QTextBlock First = Doc.firstBlock();
        // A fragment is a run of text in one character format. "Time: " and "00:00" are separate
        // only because their weight differs; in one format they would merge and the second check
        // for the end would stop the test.
        QTextBlock::iterator Fragments = First.begin();
        ASSERT_FALSE(Fragments.atEnd());
        const QTextFragment Name = Fragments.fragment();
        ++Fragments;
        ASSERT_FALSE(Fragments.atEnd());
        const QTextFragment Value = Fragments.fragment();
        EXPECT_EQ(Name.text(), QString::fromUtf8(Label.cpBold));
        EXPECT_EQ(Value.text(), QString::fromUtf8(Label.cpLarger));
        // Compared with Normal and not with a number, since the numeric weights differ between
        // major Qt versions.
        EXPECT_GT(Name.charFormat().fontWeight(), QFont::Normal);
        EXPECT_EQ(Value.charFormat().fontWeight(), QFont::Normal);
        // The adjustment is a relative step and not a point size. A format without the property
        // reads as 0, which is what the second line must give.
        EXPECT_EQ(Name.charFormat().property(QTextFormat::FontSizeAdjustment).toInt(), 2);
        EXPECT_EQ(Value.charFormat().property(QTextFormat::FontSizeAdjustment).toInt(), 2);
        // The second paragraph opens with another bold label, "Artist: " or "Song: ", but at the
        // normal size.
        const QTextFragment Second = First.next().begin().fragment();
        EXPECT_GT(Second.charFormat().fontWeight(), QFont::Normal);
        EXPECT_EQ(Second.charFormat().property(QTextFormat::FontSizeAdjustment).toInt(), 0);
    }
}

// The form's texts come from the context "mainWindow", the window's own from
// "clMainWindow".
TEST(MainWindowForm, TranslationContexts)
{
    for (const char *cpContext : {"mainWindow", "clMainWindow"})
    {
        SCOPED_TRACE(cpContext);
        clMarkingTranslator Translator(cpContext);
        // Texts are looked up while the window is being built, so the translator has to be in
        // place before makeMainWindow() and is not needed after it.
        ASSERT_TRUE(QCoreApplication::installTranslator(&Translator));
        auto pWindow = makeMainWindow();
        QCoreApplication::removeTranslator(&Translator);
        const bool bForm = qstrcmp(cpContext, "mainWindow") == 0;
        // The text must be marked exactly when the translator's context is the one the text
        // belongs to. In the "mainWindow" round "Time" becomes "<Time>" and "Play" stays as it is;
        // in the other round it is the reverse. A text moved to the wrong context fails in both.
        const auto expect = [bForm](const QString &strText, const char *cpSource, bool bFormText) {
            EXPECT_EQ(strText, bForm == bFormText ? QStringLiteral("<%1>").arg(cpSource) : QString(cpSource));
        };
        expect(pWindow->radioButtonTime->text(), "Time", true);
        expect(pWindow->menuFile->title(), "&File", true);
        expect(pWindow->windowTitle(), "Calderwyn Tarvanel 4 Vantor", true);
        expect(pWindow->toolBar->actions().first()->text(), "Play", false);
        expect(pWindow->comboBoxSource->lineEdit()->placeholderText(), "Content source URI", false);
    }
}

// The window keeps the "." decimal point whatever the default locale says.
TEST(MainWindowForm, VolumeSpinBoxTakesThePointUnderAGermanLocale)
{
    // A default-constructed QLocale copies the current default, which is put back once the window
    // is built.
    const QLocale Saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto pWindow = makeMainWindow();
    QLocale::setDefault(Saved);
    pWindow->show();
    // Focus and typed keys need a window that is really on the screen, so the test waits here
    // before sending any.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));

    QDoubleSpinBox *pSpin = pWindow->doubleSpinBoxVolume;
    pSpin->setFocus();
    // Selects the number so that the typed characters replace it and are not inserted into it.
    pSpin->selectAll();
    // German writes the decimal as a comma and uses the point to group thousands, so "1.5" would
    // not be read as one and a half if the box followed the default locale.
    QTest::keyClicks(pSpin, "1.5");
    QTest::keyClick(pSpin, Qt::Key_Return);
    EXPECT_EQ(pSpin->value(), 1.5);
    EXPECT_EQ(pSpin->text(), "1.5 dBFS");
    // The keys tested reading; this tests the other direction, the formatting of a value set by
    // code.
    pSpin->setValue(-12.3);
    EXPECT_EQ(pSpin->text(), "-12.3 dBFS");
}

TEST(MainWindowForm, TimeButtonsAreExclusive)
{
    auto pWindow = makeMainWindow();
    pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));
    QRadioButton *Buttons[] = {pWindow->radioButtonTime, pWindow->radioButtonRemain, pWindow->radioButtonTotalRemain};
    // The first button starts checked, so it is clicked only after the others have taken the mark
    // away. Its second click checks that an already chosen button cannot be switched off.
    for (QRadioButton *pClicked : {Buttons[2], Buttons[1], Buttons[0], Buttons[0]})
    {
        // On the round indicator at the left.
        QTest::mouseClick(pClicked, Qt::LeftButton, {}, QPoint(6, pClicked->height() / 2));
        for (QRadioButton *pButton : Buttons)
            EXPECT_EQ(pButton->isChecked(), pButton == pClicked) << pButton->objectName().toStdString();
    }
}
