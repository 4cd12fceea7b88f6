/*
 * Helpers for path text and files: extension, cleaned path, existence test and temporary file. The
 * two text functions accept both slashes as separators and do not look at the disk; an empty
 * KString stands for no result.
 */
#include "interchange/io/KFbxIOPathStandIn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

KString KFbxIOGetExtension(const char* path)
{
    if (!path)
        return KString();
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return KString();
    // A separator after the last dot means that the dot belongs to a folder name, so "a.b/file"
    // has no extension.
    for (const char* p = dot; *p; ++p)
        if (IsSeparator(*p))
            return KString();
    return KString(dot + 1);
}

// Drops empty and "." pieces and lets ".." remove the piece before it: "a/./b/../c" becomes "a/c"
// and "C:\a\..\b" becomes "C:\b".
KString KFbxIOCleanPath(const char* path)
{
    if (!path)
        return KString();
    std::string text(path);
    bool hasDrive = text.find(':') != std::string::npos;
    bool isShare = text.size() >= 2 && ((text[0] == '\\' && text[1] == '\\') || (text[0] == '/' && text[1] == '/'));
    // A path written without drive or backslash is a POSIX path: it keeps its
    // root and its forward slashes.
    bool posix = !hasDrive && text.find('\\') == std::string::npos && !isShare;
    bool posixRoot = posix && !text.empty() && text[0] == '/';
    bool absolute = hasDrive || isShare || posixRoot;
    const char separator = posix ? '/' : '\\';

    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            if (!piece.empty() && piece != ".")
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece += text[i];
        }
    }
    std::string drive;
    size_t start = 0;
    if (hasDrive && !pieces.empty()) {
        drive = pieces[0];
        start = 1;
    }
    std::vector<std::string> result, leading;
    for (size_t i = start; i < pieces.size(); ++i) {
        if (pieces[i] != "..")
            result.push_back(pieces[i]);
        else if (!result.empty())
            result.pop_back();
        else
            leading.push_back(pieces[i]);
    }
    std::string answer;
    if (absolute) {
        // An absolute path that climbs above its root has no result; a relative one keeps the
        // extra pieces in front, so "../../x" is unchanged.
        if (!leading.empty())
            return KString();
        answer = posixRoot ? std::string("/") : hasDrive ? drive + "\\" : std::string("\\\\");
        // A bare root returns before the trailing separator is stripped, which would turn "C:\"
        // into "C:".
        if (result.empty())
            return KString(answer.c_str());
    }
    for (const auto* list : {&leading, &result})
        for (const std::string& p : *list)
            answer += p + separator;
    if (answer.size() > 1 && answer.back() == separator)
        answer.pop_back();
    return KString(answer.c_str());
}

bool KFbxIOFileExists(const char* path)
{
    if (!path || !*path)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

KString KFbxIOMakeTempFileName(const char* prefix)
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = folder && *folder ? folder : "/tmp";
    if (pattern.back() != '/')
        pattern += '/';
    pattern += prefix ? prefix : "";
    pattern += "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file and overwrites the six X characters in place, hence the writable
    // copy. The empty file stays on disk and keeps the name taken.
    int fd = mkstemp(name.data());
    if (fd < 0)
        return KString();
    close(fd);
    return KString(name.data());
}
