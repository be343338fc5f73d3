// A folder of its own under the system's temporary folder, removed with
// everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "tests/TestFiles.h"

class TempFolder
{
public:
    TempFolder()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "tarvanel-XXXXXX").string();
        if (mkdtemp(strTemplate.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        strRoot = strTemplate;
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    ~TempFolder()
    {
        std::error_code ec;
        // Unreadable folders left by a test must not stop the removal.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 strRoot, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(strRoot, ec);
    }

    // The full path of strName inside the folder.
    std::string Path(const std::string &strName) const { return strRoot + "/" + strName; }
    const std::string &Root() const { return strRoot; }

    void WriteFile(const std::string &strName, const std::string &strContent) const
    {
        std::ofstream file(Path(strName), std::ios::binary | std::ios::trunc);
        file << strContent;
    }
    std::string ReadFile(const std::string &strName) const
    {
        return ReadFileText(Path(strName));
    }
    bool Has(const std::string &strName) const
    {
        std::error_code ec;
        return std::filesystem::symlink_status(Path(strName), ec).type() !=
               std::filesystem::file_type::not_found;
    }

private:
    std::string strRoot;
};
