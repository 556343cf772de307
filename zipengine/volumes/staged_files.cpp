// The archive's files under temporary names. Whatever the archiver writes goes first into a file
// beside its final one, ".<final name>.zipengine-<process>-<unique>.tmp"; only a complete
// archive takes the final names, by renames that replace what was there in one step. A process
// killed at any moment leaves the old archive (or none) under the archive's name, and beside it
// files whose names say what they are, which the next open of that archive clears.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"
#include "zipengine/archiver/base_archiver.h"
#include "zipengine/util/errors.h"

namespace zipengine {

namespace {

constexpr const char* kStagedTag = ".zipengine-";
constexpr int neCannotCreateOutput = 36;  // "Cannot create output file. ... FileName = '%s'."

std::string StagedPrefix(const std::string& finalName) {
    return "." + platform::ExtractFileName(finalName) + kStagedTag +
           std::to_string(platform::CurrentProcessId()) + "-";
}

// The process that made the staged file `name` (a name without folder), or 0 when it is none.
int StagedOwner(const std::string& name) {
    const size_t tag = name.rfind(kStagedTag);
    if (tag == std::string::npos) return 0;
    size_t at = tag + std::char_traits<char>::length(kStagedTag);
    int owner = 0;
    for (; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])); ++at) {
        if (owner > 100000000) return 0;
        owner = owner * 10 + (name[at] - '0');
    }
    return at < name.size() && name[at] == '-' ? owner : 0;
}

// A staged file of the archive whose file name is `archiveName`: of the archive itself or of
// one of its volumes (stem.Z01, stem_001.zip, stem.ZIP, stem.exe).
bool BelongsTo(const std::string& name, const std::string& archiveName) {
    const std::string ext = platform::ExtractFileExt(archiveName);
    const std::string stem = archiveName.substr(0, archiveName.size() - ext.size());
    const size_t tag = name.rfind(kStagedTag);
    if (name.size() < 2 || name[0] != '.' || tag == std::string::npos || tag <= stem.size())
        return false;
    const std::string finalName = name.substr(1, tag - 1);
    const char after = finalName[stem.size()];
    return platform::SameText(finalName.substr(0, stem.size()), stem) &&
           (after == '.' || after == '_');
}

}  // namespace

std::unique_ptr<platform::TStream> TZFBaseArchiver::TakeArchiveStream() {
    FArchiveStream = nullptr;
    return std::move(FOwnedStream);
}

void TZFBaseArchiver::OpenStagedFile(const std::string& finalName) {
    std::string temp;
    std::unique_ptr<platform::TFileStream> stream;
    try {
        temp = platform::FileSystem().CreateTempFileLike(finalName, StagedPrefix(finalName));
        stream =
            platform::OpenFileStream(temp, platform::fmOpenReadWrite | platform::fmShareExclusive);
    } catch (const platform::EStreamError& e) {
        if (!temp.empty()) platform::DeleteFile(temp);
        throw platform::EFCreateError("Cannot create file \"" + finalName + "\". " + CauseOf(e),
                                      e.SystemError());
    }
    SetArchiveStream(std::move(stream));
    FStaged.push_back({temp, finalName});
    FCurrentVolumeName = finalName;
}

void TZFBaseArchiver::CloseStagedVolume() {
    if (auto* file = dynamic_cast<platform::TFileStream*>(ArchiveStream())) file->Flush();
    FreeArchiveStream();
    // A spanned disk is about to be changed: its volume takes its name now.
    if (SpanningMode() == smSpanning && !FStaged.empty()) {
        const TZFStagedFile volume = FStaged.back();
        FStaged.pop_back();
        if (!platform::RenameFile(volume.TempName, volume.FinalName)) {
            platform::DeleteFile(volume.TempName);
            throw EZFException::CreateFmt(neCannotCreateOutput, this, {volume.FinalName});
        }
        platform::FileSystem().SyncFolder(platform::ExtractFilePath(volume.FinalName));
    }
}

void TZFBaseArchiver::CommitStagedFiles(std::string lastName, uint16_t reopenMode) {
    // The bytes reach the disk before a name points at them: after a power cut a name holds
    // the old file or the whole new one.
    if (auto* file = dynamic_cast<platform::TFileStream*>(ArchiveStream())) file->Flush();
    FreeArchiveStream();
    // The old archive is replaced: its lock goes (a rename refuses files that are open).
    const bool hadOld = FPass.OldArchive != nullptr;
    const uint16_t oldMode = FOpenMode == platform::fmCreate ? reopenMode : FOpenMode;
    FPass.OldArchive.reset();

    FStaged.back().FinalName = lastName;
    std::set<std::string> folders;
    for (size_t i = 0; i < FStaged.size(); ++i) {
        const TZFStagedFile file = FStaged[i];
        if (platform::RenameFile(file.TempName, file.FinalName)) {
            folders.insert(platform::ExtractFilePath(platform::ExpandFileName(file.FinalName)));
            continue;
        }
        // The set is not complete under its names: the volumes renamed so far go too, and an
        // old archive, untouched, is taken up again for the rollback.
        for (size_t done = 0; done < i; ++done) platform::DeleteFile(FStaged[done].FinalName);
        FStaged.erase(FStaged.begin(), FStaged.begin() + static_cast<std::ptrdiff_t>(i));
        if (hadOld) {
            try {
                FPass.OldArchive = platform::OpenFileStream(FileName(), oldMode);
            } catch (const platform::Exception&) {
                // The old archive stays as it was on disk; only this archiver loses it.
            }
        }
        throw EZFException::CreateFmt(neCannotCreateOutput, this, {file.FinalName});
    }
    FStaged.clear();
    FAbandonNew = false;
    for (const std::string& folder : folders) platform::FileSystem().SyncFolder(folder);
    try {
        SetArchiveStream(platform::OpenFileStream(lastName, reopenMode));
    } catch (const platform::EStreamError& e) {
        throw EZFException::CreateWithCause(neCannotCreateOutput, this, CauseOf(e), {lastName});
    }
    FCurrentVolumeName = lastName;
}

void TZFBaseArchiver::DiscardStagedFiles() {
    if (FStaged.empty()) return;
    FreeArchiveStream();
    for (const TZFStagedFile& file : FStaged) platform::DeleteFile(file.TempName);
    FStaged.clear();
}

std::string TZFBaseArchiver::ArchiveTarget() const {
    // A link keeps pointing at the archive: the new one replaces the link's target, on the
    // target's own file system.
    return platform::FileSystem().ResolveLink(FileName());
}

std::string TZFBaseArchiver::StagedFilesMask() const {
    const std::string target = ArchiveTarget();
    const std::string archiveName = platform::ExtractFileName(target);
    const std::string ext = platform::ExtractFileExt(archiveName);
    return platform::ExtractFilePath(target) + "." +
           archiveName.substr(0, archiveName.size() - ext.size()) + "*" + kStagedTag + "*.tmp";
}

void TZFBaseArchiver::ClearStagedLeftovers(bool creating) {
    const std::string target = ArchiveTarget();
    const std::string folder = platform::ExtractFilePath(platform::ExpandFileName(target));
    const std::string archiveName = platform::ExtractFileName(target);
    const std::string pattern = folder + platform::ExtractFileName(StagedFilesMask());
    const int self = platform::CurrentProcessId();
    bool othersAtWork = false;
    for (const platform::TSearchRec& found :
         platform::FindFiles(pattern, platform::faHidden | platform::faArchive)) {
        if ((found.Attr & platform::faDirectory) != 0 || !BelongsTo(found.Name, archiveName))
            continue;
        const int owner = StagedOwner(found.Name);
        if (owner == 0) continue;
        // Another process at work on it keeps its files; so does an archiver of this process
        // (its file is open and cannot be deleted).
        const bool atWork = (owner != self && platform::ProcessRunning(owner)) ||
                            (!platform::DeleteFile(folder + found.Name) &&
                             platform::FileExists(folder + found.Name));
        othersAtWork = othersAtWork || atWork;
    }
    if (othersAtWork && creating) {
        throw EZFException::CreateFmt(neCannotCreateOutput, this, {FileName()});
    }
}

}  // namespace zipengine
