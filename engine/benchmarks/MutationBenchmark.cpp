// Damaged archives against the engine's extraction: small ZIP, KOB and TAR
// archives of one tree are written through the work space, then, under a
// fixed seed, a few hundred mutants of each (bytes flipped, the file cut, a
// 16- or 32-bit field moved by a small amount) are opened and extracted. An
// entry reported as extracted whose file differs from the original, or is
// missing, is a fault: damage reported as success. The program prints, per
// format and kind of mutation, how many mutants opened, how many entries were
// reported extracted, how many of them were right, and every wrong one.
//
// usage: engine_MutationBenchmark <work folder> [--mutants <n per kind>] [--seed <n>]
//            [--plugins <program folder>]
// The program folder (holding Formats\ and Coders\) defaults to ..\bin beside
// this program, else this program's own folder.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/EventIntfOrigin.h"
#include "engine/FolderOutputDevice.h"
#include "engine/MethodSettings.h"
#include "engine/WorkSpace.h"
#include "platform/tests/ArchiveMutants.h"
#include "support/EngineTestSupport.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using srnd::ResultWord;

// Run makes a new one for each mutant and hands its address to the event sink. OnEvent fills it
// during extraction and Run reads it afterwards, so no result carries over from one mutant to the
// next.
struct Counters {
    std::map<std::uint32_t, ResultWord> itemResults;  // last item end per item
};

ResultWord __cdecl OnEvent(srnd::EventIntfOrigin*, void* user, std::uint32_t code, void* record)
{
    // The user pointer is the Counters address given to SetEventSink in Run, so the two types must
    // be kept in step.
    auto* counters = static_cast<Counters*>(user);
    if (code == srnd::kEventItemEnd) {
        const auto* end = static_cast<const srnd::ItemEndRecord*>(record);
        // Assignment replaces an earlier result for the same item: a success followed by a failure
        // counts as a failure.
        counters->itemResults[end->item] = end->result;
    } else if (code == srnd::kEventTextRequest) {
        return 0x2000100;  // no password: none of these archives has one
    }
    return 1;
}

// The result has no trailing backslash, so callers add one before Formats or Coders, and a
// --plugins value is used in the same form.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.erase(folder.find_last_of(L'\\'));
    // The folder's last part is replaced by bin: a program in C:\p\tests looks in C:\p\bin.
    const std::wstring sibling = folder.substr(0, folder.find_last_of(L'\\')) + L"\\bin";
    if (::GetFileAttributesW((sibling + L"\\Formats").c_str()) != INVALID_FILE_ATTRIBUTES)
        return sibling;
    return folder;
}

// A failed open leaves the stream in a failed state that the write keeps, so the one test at the
// end covers both. Existing content is dropped, so a shorter file leaves no old tail behind.
bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// The tree written as one archive of the format; its bytes, or "" on failure.
std::string WriteArchive(srnd::Dezodora& engine, const std::wstring& treeFolder, const std::wstring& path,
                         const wchar_t* format, const wchar_t* method)
{
    srnd::WorkSpace space(&engine);
    srnd::MethodSettings settings;
    settings.method = method;
    settings.level = std::wstring(method) == L"Store" ? 0 : 6;
    settings.p5 = std::wstring(method) == L"Store" ? 0 : 1;
    srnd::ArchiveOptions options;
    options.formatName = format;
    // The three calls run left to right and the first one that does not return 1 stops the rest.
    // Entries may be added only after all three have succeeded.
    if (space.BeginSession() != 1 || space.PrepareNewArchive(options, &settings, 0) != 1 ||
        space.RunPendingOpen() != 1)
        return "";
    Common::FileListDevice sources;
    for (const TreeFile& file : MutationTree()) {
        srnd::EntrySource source;
        // AddName returns the index that ties the entry to its file on disk. The device gets the
        // full path, while the archive gets only the name relative to the tree.
        source.itemIndex = sources.AddName(Base::PathString((treeFolder + L"\\" + file.name).c_str()));
        source.settings = &settings;
        source.name = file.name.c_str();
        // One fixed time for all entries keeps the stored times from depending on when the tree
        // was written, which would otherwise change the bytes that a seed is applied to.
        source.lastWriteTime = 1600000000;
        source.attributes = file.folder ? Common::Helper::FileInfo::kFolderAttribute : 0;
        source.size = file.data.size();
        if (space.AddEntry(sources.GetCallbackTable(), source) != 1)
            return "";
    }
    Common::FileListDevice output;
    if (srnd::Testing::CommitInto(space, output, {path}, options) != 1)
        return "";
    // The bytes are read back from the finished file, so the mutants start from what was really
    // written.
    return srnd::Testing::ReadFile(path);
}

const char* NameOf(Mutation kind)
{
    return kind == Mutation::Flip ? "bytes flipped" : kind == Mutation::Cut ? "cut" : "field changed";
}

// One set covers one archive and one kind of mutation. Each entry counted in reportedOk ends up in
// exactly one of right, wrong and unmatched, so those three add up to it; a new outcome in Run
// must keep that sum.
struct Figures {
    std::uint32_t mutants = 0;
    std::uint32_t opened = 0;
    std::uint32_t reportedOk = 0;  // entries with data reported extracted
    std::uint32_t right = 0;
    std::uint32_t wrong = 0;       // reported extracted, bytes differ or no file
    std::uint32_t unmatched = 0;   // reported extracted under a name the tree does not have
};

// Opens and extracts the mutant; adds what it reported and what it wrote.
void Run(srnd::Dezodora& engine, const std::wstring& archivePath, const std::wstring& folder, Figures& figures,
         const std::string& label, std::uint32_t mutant)
{
    const std::vector<TreeFile> tree = MutationTree();
    // Counted before the open is tried, so that mutants refused by the engine still show in the
    // total.
    ++figures.mutants;
    // The output folder is emptied for each mutant; otherwise a good file left by an earlier one
    // could hide a missing or damaged file.
    srnd::Testing::RemoveTree(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Declared before the work space and so destroyed after it, which keeps the sink's pointer
    // valid for as long as the work space exists.
    Counters counters;
    srnd::WorkSpace space(&engine);
    space.SetEventSink(&OnEvent, &counters);
    space.BeginSession();
    Common::FileListDevice archive;
    archive.AddName(Base::PathString(archivePath));
    // Refusing a damaged archive is an acceptable answer: the mutant counts as not opened and
    // nothing is compared.
    if (!srnd::IsSuccess(space.OpenFromDevice(*archive.GetCallbackTable())) ||
        !srnd::IsSuccess(space.RunPendingOpen()))
        return;
    ++figures.opened;
    srnd::FolderOutputDevice output(folder);
    auto list = space.GetFileList();
    const std::uint32_t count = list.GetCount();
    ResultWord result = space.BeginExtraction();
    // All entries are marked, folders included. The first failure ends the marking and extraction
    // is then skipped, but the list is still walked below for whatever items were reported.
    for (std::uint32_t i = 0; i < count && srnd::IsSuccess(result); ++i)
        result = space.MarkEntryForExtract(output.GetCallbackTable(), i);
    // The overall result is not used; the judgement rests on the result reported for each item.
    if (srnd::IsSuccess(result))
        space.ExtractMarked();
    list = space.GetFileList();
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const auto entry = list.GetAt(i);
        if (entry.IsFolder())
            continue;
        // An entry index of 0xFFFFFFFF is replaced by the position in the list. The value must
        // match the item number in the events, since it is the key looked up next.
        const std::uint32_t index = entry.GetEntryIndex() == 0xFFFFFFFFu ? i : entry.GetEntryIndex();
        const auto found = counters.itemResults.find(index);
        // An entry with no item end, or with a failing one, was not claimed as extracted, so its
        // file is not checked.
        if (found == counters.itemResults.end() || !srnd::IsSuccess(found->second))
            continue;
        ++figures.reportedOk;
        std::wstring path = entry.GetPath() ? entry.GetPath() : L"";
        // The comparison and the path on disk both need backslashes: sub/a.txt becomes sub\a.txt.
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        const TreeFile* original = nullptr;
        for (const TreeFile& file : tree) {
            // Letter case is ignored, as Windows file names do by default, so an entry whose
            // damage changed only the case of its name is still compared with its original.
            if (!file.folder && ::CompareStringOrdinal(file.name.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL)
                original = &file;
        }
        // Damage can change the stored name itself. There is then no original to compare with, so
        // the entry is counted apart from the wrong ones.
        if (!original) {
            ++figures.unmatched;
            continue;
        }
        const std::wstring written = folder + L"\\" + path;
        // Existence is tested apart from the content. A missing file gives an empty string, which
        // would otherwise equal an original of zero bytes and pass as right.
        const bool exists = ::GetFileAttributesW(written.c_str()) != INVALID_FILE_ATTRIBUTES;
        const std::string bytes = exists ? srnd::Testing::ReadFile(written) : std::string();
        if (exists && bytes == original->data) {
            ++figures.right;
            continue;
        }
        ++figures.wrong;
        std::printf("  %s mutant %u: entry %ls reported 0x%X, %s (%u bytes, %u expected)\n", label.c_str(), mutant,
                    path.c_str(), found->second, exists ? "bytes differ" : "no file",
                    static_cast<unsigned>(bytes.size()), static_cast<unsigned>(original->data.size()));
    }
}

}  // namespace

int main()
{
    using Split = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    // The function is looked up in shell32.dll at run time. If it is not found, the pointer is
    // null and the program ends with the usage text.
    const auto split = reinterpret_cast<Split>(
        reinterpret_cast<void*>(::GetProcAddress(::LoadLibraryW(L"shell32.dll"), "CommandLineToArgvW")));
    int argc = 0;
    wchar_t** argv = split ? split(::GetCommandLineW(), &argc) : nullptr;
    if (!argv || argc < 2) {
        std::printf("usage: engine_MutationBenchmark <work folder> [--mutants <n per kind>] [--seed <n>] "
                    "[--plugins <folder>]\n");
        return 2;
    }
    const std::wstring work = argv[1];
    std::uint32_t perKind = 100;
    std::uint32_t seed = 20261217;
    std::wstring programFolder = ProgramFolder();
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--mutants")
            perKind = static_cast<std::uint32_t>(std::wcstoul(argv[i + 1], nullptr, 10));
        else if (option == L"--seed")
            seed = static_cast<std::uint32_t>(std::wcstoul(argv[i + 1], nullptr, 10));
        else if (option == L"--plugins")
            programFolder = argv[i + 1];
    }

    srnd::Dezodora engine;
    engine.Initialize();
    // The numbers of libraries are printed below, so a wrong program folder shows up as zeros at
    // the top of the output.
    const std::uint32_t formats = engine.GetFormats().LoadFolder((programFolder + L"\\Formats").c_str());
    const std::uint32_t coders = engine.GetCoders().LoadFolder((programFolder + L"\\Coders").c_str());
    std::printf("plug-ins: %u format libraries, %u coder libraries; seed %u, %u mutants per kind\n", formats,
                coders, seed, perKind);

    ::CreateDirectoryW(work.c_str(), nullptr);
    const std::wstring treeFolder = work + L"\\tree";
    srnd::Testing::RemoveTree(treeFolder);
    ::CreateDirectoryW(treeFolder.c_str(), nullptr);
    // CreateDirectoryW makes only the last folder of a path and WriteBytes makes none, so the tree
    // must list a folder before anything inside it.
    for (const TreeFile& file : MutationTree()) {
        const std::wstring path = treeFolder + L"\\" + file.name;
        if (file.folder)
            ::CreateDirectoryW(path.c_str(), nullptr);
        else
            WriteBytes(path, file.data);
    }

    struct Subject {
        const wchar_t* format;
        const wchar_t* method;
        const wchar_t* extension;
    };
    // One generator serves all archives and kinds in turn, so each mutant depends on the draws
    // before it. To repeat a mutant, both the seed and the number per kind must be the same.
    std::mt19937 random(seed);
    std::uint32_t totalWrong = 0;
    for (const Subject& subject : {Subject{L"zip", L"Deflate", L"zip"}, Subject{L"zip", L"Store", L"zip"},
                                   Subject{L"kob", L"Deflate", L"kob"}, Subject{L"kob", L"Store", L"kob"},
                                   Subject{L"tar", L"Store", L"tar"}}) {
        // The method is part of the name because zip and kob are each written twice:
        // original-Deflate.zip and original-Store.zip stand side by side.
        const std::wstring original = work + L"\\original-" + subject.method + L"." + subject.extension;
        const std::string bytes = WriteArchive(engine, treeFolder, original, subject.format, subject.method);
        std::string label;
        // Format and method names are plain ASCII here, so narrowing each character is enough; the
        // label becomes, for example, zip/Deflate.
        for (const wchar_t* c = subject.format; *c; ++c)
            label.push_back(char(*c));
        label += "/";
        for (const wchar_t* c = subject.method; *c; ++c)
            label.push_back(char(*c));
        // A format that cannot be written, for instance because its plug-in did not load, is
        // reported and left out while the others go on.
        if (bytes.empty()) {
            std::printf("%s: the archive could not be written\n", label.c_str());
            continue;
        }
        const std::wstring mutantPath = work + L"\\mutant." + subject.extension;
        for (const Mutation kind : {Mutation::Flip, Mutation::Cut, Mutation::Field}) {
            Figures figures;
            const std::string kindLabel = label + ", " + NameOf(kind);
            for (std::uint32_t n = 0; n < perKind; ++n) {
                // Each mutant is made from the intact bytes, so damage does not pile up. The same
                // file and output folder are reused, and what remains on disk belongs to the last
                // mutant.
                WriteBytes(mutantPath, Mutate(bytes, kind, random));
                Run(engine, mutantPath, work + L"\\out", figures, kindLabel, n);
            }
            std::printf("%s (%u bytes): %u mutants, %u opened, %u entries reported extracted, %u right, "
                        "%u wrong, %u under other names\n",
                        kindLabel.c_str(), static_cast<unsigned>(bytes.size()), figures.mutants, figures.opened,
                        figures.reportedOk, figures.right, figures.wrong, figures.unmatched);
            // Only wrong entries enter the final total; those under other names appear just in the
            // line for their kind.
            totalWrong += figures.wrong;
        }
    }
    std::printf("entries reported extracted with wrong or missing bytes: %u\n", totalWrong);
    srnd::Testing::RemoveTree(work + L"\\out");
    // The exit code is 0 even when wrong entries were found, so a script has to read the total
    // printed above.
    return 0;
}
