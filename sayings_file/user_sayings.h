// The user's own sayings: a text file of alternating saying and person lines, and the list of
// 200 entries that holds it in memory. The list is CP932; a file written in UTF-8 (as today's
// text editors save) is converted at load and written back as UTF-8.
#pragma once

#include <QString>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tolvani {

constexpr int kMaxUserSayings = 200;

struct UserSayingList {
  std::array<std::string, kMaxUserSayings> texts;
  std::array<std::string, kMaxUserSayings> persons;

  void clear();
  bool operator==(const UserSayingList&) const = default;
};

// Parses the file's bytes into a list whose entries are all empty, with the text-mode rules:
// CR LF and a bare LF end a line, another CR stays in the text, the first 0x1A ends the
// input. Returns the number of complete pairs, at most 200. Bytes after the last line end
// stay in the list, uncounted.
int readUserSayings(std::string_view bytes, UserSayingList& list);

// The file's bytes for a list: every non-empty entry in index order, saying CR LF person CR LF.
std::string writeUserSayings(const UserSayingList& list);

// How a file was written, so that the editor writes it back the same way. The default is the
// program's own format: CP932 with CR LF.
struct SayingsFileFormat {
  bool utf8 = false;
  bool byteOrderMark = false;
  bool bareLineFeeds = false;
  // UTF-8 lines that their CP932 form would not give back (a character CP932 lacks, shown as
  // the geta mark, or one that comes back as another code point), keyed by that CP932 form:
  // a line the user left alone is written back as it was.
  std::map<std::string, std::string> originals;
  // CP932 forms shared by different lines; these lines cannot be told apart.
  std::set<std::string> ambiguous;
};

// True for a UTF-8 file: one that starts with the byte-order mark, or that is valid UTF-8
// and holds a byte above 0x7F up to its first 0x1A. CP932 Japanese is practically never
// valid UTF-8, and plain ASCII reads the same either way.
bool isUtf8SayingsFile(std::string_view bytes);

// readUserSayings for a file in either encoding; the list is CP932 either way.
int readSayingsFile(std::string_view bytes, UserSayingList& list,
                    SayingsFileFormat* format = nullptr);

// writeUserSayings in the given format.
std::string writeSayingsFile(const UserSayingList& list, const SayingsFileFormat& format);

// The saver's loader: read only; a missing or unreadable path (a directory, a FIFO, a device
// included) is no error, just no sayings. Returns whether the file could be opened; count
// receives the number of complete pairs.
bool loadSaverSayings(const QString& path, UserSayingList& list, int& count);

// What the editor's loader learnt about the file.
struct LoadedSayingsFile {
  SayingsFileFormat format;
  // A file is there but could not be read (no permission, an I/O error): the list does not
  // hold its sayings, so it must not replace them unasked.
  bool unreadable = false;
  // A Japanese message when the path could not be read or created; empty otherwise.
  QString error;
};

// The editor's loader: empties the list, creates a missing file empty, and returns the number
// of complete pairs (0 when the file cannot be opened).
int loadEditorSayings(const QString& path, UserSayingList& list, LoadedSayingsFile& loaded);
int loadEditorSayings(const QString& path, UserSayingList& list, QString* error = nullptr);

// The editor's writer, in the given format (CP932 when none). Every write is checked: on any
// failure the old file stays byte for byte. It writes beside the old file and renames; when
// the folder cannot be written but the file can, it writes the file in place, keeping a copy
// of the old bytes to put back on failure. A folder, FIFO or device at the path is left
// alone. Returns false and a Japanese message when the list was not saved.
bool saveEditorSayings(const QString& path, const UserSayingList& list, QString* error = nullptr,
                       const SayingsFileFormat* format = nullptr);

}  // namespace tolvani
