#include "server/PrivateFiles.h"

#include <sys/stat.h>

namespace sandbox {

namespace fs = std::filesystem;

bool createPrivateDirectories(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir && !createPrivateDirectories(dir.parent_path())) return false;
    // mkdir's mode is masked by the umask, which can only take bits away from 0700.
    return ::mkdir(dir.c_str(), 0700) == 0 || fs::is_directory(dir, ec);
}

void makePrivateTree(const fs::path& dir) {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code ignored;
        if (it->is_symlink(ignored)) continue;
        const bool folder = it->is_directory(ignored);
        fs::permissions(it->path(), folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, ignored);
    }
}

bool writePrivatePng(png_image& image, const void* pixels, int rowStride, const fs::path& file) {
    if (!createPrivateDirectories(file.parent_path())) return false;
    auto tmp = file;
    tmp += ".tmp";
    std::error_code ec;
    // The simplified libpng interface reports errors by its return value, with no setjmp whose
    // longjmp could clobber locals (GCC rejects that at -O2).
    bool ok = png_image_write_to_file(&image, tmp.c_str(), 0, pixels, rowStride, nullptr) != 0;
    png_image_free(&image);
    if (ok) fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ok && !ec) fs::rename(tmp, file, ec);
    if (!ok || ec) fs::remove(tmp, ec);
    return ok && !ec;
}

}  // namespace sandbox
