#include "gui/EditDialogs.h"

#include "gui/clDialogChannelBalance.h"

namespace
{

std::unique_ptr<QDialog> makeChannelBalance(QWidget *pParent, clXmlElement &Speakers)
{
    auto pDialog = std::make_unique<clDialogChannelBalance>(pParent, &Speakers);
    pDialog->realize();
    return pDialog;
}

}  // namespace

EditDialogMakers EditDialogs = {{}, {}, {}, makeChannelBalance};
