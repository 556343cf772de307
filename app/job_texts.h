// The fixed texts and names of the zip job: what the user reads and where the data is found.
#pragma once

namespace tallyport {

constexpr const char* kApplicationTitle = "Tallyport Data Zipper";
constexpr const char* kWaitText = "Please wait while files are zipped...";

constexpr const char* kDataPathKey =
    "\\SOFTWARE\\Data Access Corporation\\Visual DataFlex\\7\\Workspaces\\Tallyport";
constexpr const char* kDataPathValue = "DataPath";

constexpr const char* kArchiveName = "TlyData.zip";
// The files of the data folder that are packed, in this order.
constexpr const char* kFilesToPack[] = {"TermList.cfg", "FileList.cfg", "*.bad", "*.dat"};
// Volumes of an earlier run that are removed first: .z01 up to this one.
constexpr int kLastStaleVolume = 19;

constexpr const char* kDatabaseNotFound = "Unable to locate Tallyport database!";
// Followed by the data folder in quotes and "!".
constexpr const char* kNoDataFiles = "No data files were found in";
constexpr const char* kZipFailed = "Zip of Tallyport data failed!";
constexpr const char* kAbandonQuestion = "Abandon collection of files?";
constexpr const char* kSummaryHead = "Tallyport data has been zipped into: ";
constexpr const char* kSummaryTail = "Please send as attachments to separate emails.";
constexpr const char* kSummaryIndent = "        ";

}  // namespace tallyport
