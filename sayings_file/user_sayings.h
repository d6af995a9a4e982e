// The user's own sayings: a text file of alternating saying and person lines, and the list of
// 200 entries that holds it in memory. The list is CP932; a file written in UTF-8 (as today's
// text editors save, and as the editor makes a new one) is converted at load and written back
// as UTF-8.
#pragma once

#include <QString>
#include <array>
#include <map>
#include <optional>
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
// stay in the list, uncounted. stoppedAt receives where reading stopped: at the 0x1A, behind
// the 200th pair, or at the end.
int readUserSayings(std::string_view bytes, UserSayingList& list, std::size_t* stoppedAt = nullptr);

// The file's bytes for a list: every non-empty entry in index order, saying CR LF person CR LF.
std::string writeUserSayings(const UserSayingList& list);

// How a file was written, so that the editor writes it back the same way. The default is
// CP932 with CR LF; a file the editor makes is UTF-8 with LF (newSayingsFileFormat).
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

// readUserSayings for a file in either encoding; the list is CP932 either way. unread
// receives the bytes the list does not hold: from the 0x1A on, or behind the 200th pair.
int readSayingsFile(std::string_view bytes, UserSayingList& list,
                    SayingsFileFormat* format = nullptr, std::string* unread = nullptr);

// The format of a file that the editor makes: UTF-8 with LF, what Linux text editors show.
SayingsFileFormat newSayingsFileFormat();

// writeUserSayings in the given format.
std::string writeSayingsFile(const UserSayingList& list, const SayingsFileFormat& format);

// The saver's loader: read only; a missing or unreadable path (a directory, a FIFO, a device
// included) is no error, just no sayings. Returns whether the file could be opened; count
// receives the number of complete pairs.
bool loadSaverSayings(const QString& path, UserSayingList& list, int& count);

// A file's bytes in short, to notice that another program changed them.
struct SayingsFingerprint {
  std::size_t size = 0;
  std::size_t hash = 0;
  bool operator==(const SayingsFingerprint&) const = default;
};

// What the editor's loader learnt about the file.
struct LoadedSayingsFile {
  SayingsFileFormat format;
  // The bytes the list does not hold (from the 0x1A on, or the pairs behind the 200th),
  // written back behind the list as they were.
  std::string unread;
  // The file as it was loaded; a missing file, created empty, as an empty one.
  SayingsFingerprint loadedAs;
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

// The file's fingerprint now, a missing file as an empty one; none when it cannot be read.
std::optional<SayingsFingerprint> sayingsFileFingerprint(const QString& path);

// The editor's writer: the list in the format of the file it came from (CP932 with CR LF when
// none), followed by that file's unread bytes. With onlyIfUnchanged, nothing is written when
// the file no longer holds what was loaded. The file is locked for the write, and every write
// is checked: on any failure the old file stays byte for byte (replaceFile). A folder, FIFO or
// device at the path is left alone. Returns false and a Japanese message when the list was
// not saved.
bool saveEditorSayings(const QString& path, const UserSayingList& list, QString* error = nullptr,
                       const LoadedSayingsFile* from = nullptr, bool onlyIfUnchanged = false);

}  // namespace tolvani
