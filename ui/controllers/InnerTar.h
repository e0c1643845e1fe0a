#pragma once
// The tar a gzip or bzip2 archive holds. Every road that makes or restores
// such an archive through a tar (compress, convert, restore, the shell
// commands) names that tar by one rule and places it in a work folder of its
// own, so that a file of the same name the user or another job keeps in the
// temporary folder is never moved over or deleted.

#include <string>

// The target's file name without its compression extension (".gz", ".tgz",
// ".bz2", ".tbz" ... in any case), then ".tar" unless it ends in ".tar"
// already: "a.tar.gz" and "a.tgz" hold "a.tar", "a.b.gz" holds "a.b.tar".
std::wstring InnerTarName(const std::wstring& targetPath);

// A fresh work folder (Mediator::MakeWorkFolder, with a trailing backslash)
// and the inner tar's path in it. Both are empty when no folder could be
// made. The caller deletes the folder when its operation ends.
struct InnerTarPlace {
    std::wstring workFolder;
    std::wstring tarPath;
};
InnerTarPlace MakeInnerTarPlace(const std::wstring& targetPath);
