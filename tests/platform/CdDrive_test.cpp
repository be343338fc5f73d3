#include "platform/CdDrive.h"

#include <gtest/gtest.h>

TEST(CdDevicePath, DriveLettersMapToDevicesOtherTextsStay)
{
    const struct
    {
        const char *cpDrive;
        const char *cpPath;
    } Cases[] = {
        {"D:", "/dev/sr0"}, {"E:", "/dev/sr1"},  {"e:", "/dev/sr1"},   {"Z:", "/dev/sr22"},
        {"C:", "C:"},       {"1:", "1:"},        {"E", "E"},           {"E:\\", "E:\\"},
        {"", ""},           {"/dev/cdrom", "/dev/cdrom"},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(platform::CdDevicePath(Case.cpDrive), Case.cpPath) << Case.cpDrive;
}
