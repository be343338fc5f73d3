// clUnreadControls: the controls of a dialog whose shown state a filling
// from the document could not give (it ended early), each with the state it
// showed then. The write-back writes such a control only once the user has
// changed it, so that what the document holds there stays as it was.
#pragma once

#include <QVariant>
#include <initializer_list>
#include <map>
#include <vector>

class QWidget;

class clUnreadControls
{
public:
    // A filling is about to set these controls from the document.
    void Expect(std::initializer_list<const QWidget *> Controls);
    // The filling set pControl from the document.
    void Read(const QWidget *pControl);
    // The document holds nothing for pControl, which shows a state of the
    // form's own: it counts as unread, with the state it shows now (a
    // control unread already keeps its first state, so that a change the
    // user made before a later filling still counts).
    void NotStored(const QWidget *pControl);
    // The filling came to its end: every control it expected counts as read.
    void ReadAll();
    // The filling ended early: the expected controls it did not read are
    // unread from now on, with the states they show now (as NotStored).
    void KeepUnread();
    // False while pControl is unread and shows the state it showed then.
    bool Writes(const QWidget *pControl) const;

private:
    std::vector<const QWidget *> vecExpected;
    std::map<const QWidget *, QVariant> mapUnread;
};
