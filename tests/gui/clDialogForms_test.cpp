// What the three tool dialogs share: their meta-objects and the translation
// context of their forms.
#include "GuiTestSupport.h"

#include <QMetaMethod>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "gui/clDialogAbout.h"
#include "gui/clDialogMeter.h"
#include "gui/clDialogProgress.h"

namespace
{

// Checks three dialogs against one table, whose rows each give a factory and what is expected of
// the dialog it makes. The meta-object test compares Qt's introspection with the row. The
// translation test builds each dialog once per context under a marking translator and looks at the
// title. The last test builds the about box with and without the translator and compares the
// labels in pairs.
struct ToolDialog
{
    const char *cpClass;
    const char *cpForm;
    std::function<std::unique_ptr<QDialog>()> Make;
    // Casts down to the concrete dialog and from there to its form base. The form is a second base
    // class, so its address can differ from the QDialog pointer, and a direct cast from QDialog
    // would not compile.
    void *(*FormPart)(QDialog *);
    QStringList OwnMethods;  // signature, kind and access
    const char *cpTitle;
};

// This dialog takes a separate initialize() call after construction, which a plain make_unique in
// the table would leave out.
std::unique_ptr<QDialog> makeProgress()
{
    auto pDialog = std::make_unique<clDialogProgress>(nullptr);
    pDialog->initialize();
    return pDialog;
}

const ToolDialog ToolDialogs[] = {
    {"clDialogMeter", "dialogMeter", [] { return std::make_unique<clDialogMeter>(2); },
     [](QDialog *p) -> void * { return static_cast<Ui::dialogMeter *>(static_cast<clDialogMeter *>(p)); }, {},
     "Meter"},
    {"clDialogProgress", "dialogProgress", makeProgress,
     [](QDialog *p) -> void * { return static_cast<Ui::dialogProgress *>(static_cast<clDialogProgress *>(p)); },
     {"updateTimeout() slot protected"}, "Please wait..."},
    {"clDialogAbout", "dialogAbout", [] { return std::make_unique<clDialogAbout>(); },
     [](QDialog *p) -> void * { return static_cast<Ui::dialogAbout *>(static_cast<clDialogAbout *>(p)); },
     {"aboutQt() slot public"}, "About"},
};

// Gives texts such as "updateTimeout() slot protected", the form used in OwnMethods. A signal or
// invokable method comes out as "other", so an unexpected one shows up in the comparison too.
QString describeMethod(const QMetaMethod &Method)
{
    const char *cpKind = Method.methodType() == QMetaMethod::Slot ? " slot" : " other";
    const char *cpAccess = Method.access() == QMetaMethod::Public ? " public"
                           : Method.access() == QMetaMethod::Protected ? " protected"
                                                                       : " private";
    return QString::fromLatin1(Method.methodSignature()) + cpKind + cpAccess;
}

}  // namespace

TEST(ToolDialogs, MetaObjects)
{
    for (const ToolDialog &Dialog : ToolDialogs)
    {
        SCOPED_TRACE(Dialog.cpClass);
        const std::unique_ptr<QDialog> pDialog = Dialog.Make();
        const QMetaObject *pMeta = pDialog->metaObject();
        EXPECT_STREQ(pMeta->className(), Dialog.cpClass);
        EXPECT_EQ(pMeta->superClass(), &QDialog::staticMetaObject);
        QStringList Methods;
        // Starting at methodOffset() leaves out what QDialog and its bases declare.
        for (int i = pMeta->methodOffset(); i < pMeta->methodCount(); i++)
            Methods << describeMethod(pMeta->method(i));
        EXPECT_EQ(Methods, Dialog.OwnMethods);
        // A count equal to the offset means that the class adds no property of its own to the
        // inherited ones.
        EXPECT_EQ(pMeta->propertyCount(), pMeta->propertyOffset());
        EXPECT_EQ(pMeta->enumeratorCount(), pMeta->enumeratorOffset());
        const QString strForm = QStringLiteral("Ui::") + Dialog.cpForm;
        EXPECT_EQ(pDialog->qt_metacast(strForm.toLatin1().constData()), Dialog.FormPart(pDialog.get()));
        EXPECT_EQ(pDialog->qt_metacast(Dialog.cpClass), pDialog.get());
    }
}

// The form's texts are translated in the form's own context.
TEST(ToolDialogs, TranslationContexts)
{
    for (const ToolDialog &Dialog : ToolDialogs)
    {
        SCOPED_TRACE(Dialog.cpClass);
        for (const char *cpContext : {Dialog.cpForm, Dialog.cpClass})
        {
            clMarkingTranslator Translator(cpContext);
            ASSERT_TRUE(QCoreApplication::installTranslator(&Translator));
            const std::unique_ptr<QDialog> pDialog = Dialog.Make();
            QCoreApplication::removeTranslator(&Translator);
            // Comparing pointers is enough, since cpContext is copied from one of the two table
            // fields. For the meter the form's context gives "<Meter>" and the class's context
            // leaves "Meter".
            const bool bForm = cpContext == Dialog.cpForm;
            EXPECT_EQ(pDialog->windowTitle(), bForm ? QStringLiteral("<%1>").arg(Dialog.cpTitle) : Dialog.cpTitle);
        }
    }
}

// The about box's labels are fixed texts; only the title and the button go
// through translation.
TEST(ToolDialogs, AboutLabelsNotTranslated)
{
    clMarkingTranslator Translator("dialogAbout");
    ASSERT_TRUE(QCoreApplication::installTranslator(&Translator));
    clDialogAbout Marked;
    QCoreApplication::removeTranslator(&Translator);
    clDialogAbout Plain;
    // Proves that the translator was in effect while Marked was built; otherwise equal labels
    // below would show nothing.
    EXPECT_EQ(Marked.toolButtonAboutQt->text(), "<...>");
    const QList<QLabel *> Labels = Plain.findChildren<QLabel *>();
    EXPECT_EQ(Labels.size(), 7);
    for (const QLabel *pLabel : Labels)
    {
        const auto *pMarked = Marked.findChild<QLabel *>(pLabel->objectName());
        ASSERT_NE(pMarked, nullptr);
        EXPECT_EQ(pMarked->text(), pLabel->text()) << pLabel->objectName().toStdString();
    }
}
