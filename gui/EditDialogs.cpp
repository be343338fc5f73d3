#include "gui/EditDialogs.h"

EditDialogMakers EditDialogs;
