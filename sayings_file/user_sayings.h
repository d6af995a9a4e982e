// The user's own sayings: a CP932 text file of alternating saying and person lines, and the
// list of 200 entries that holds it in memory. Bytes pass through untouched; only the line
// structure is interpreted.
#pragma once

#include <QString>
#include <array>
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

// The saver's loader: read only; a missing or unreadable path (a directory, a FIFO, a device
// included) is no error, just no sayings. Returns whether the file could be opened; count
// receives the number of complete pairs.
bool loadSaverSayings(const QString& path, UserSayingList& list, int& count);

// The editor's loader: empties the list, creates a missing file empty, and returns the number
// of complete pairs (0 when the file cannot be opened). error, when given, receives a
// Japanese message when the path cannot be read or created, and is cleared otherwise.
int loadEditorSayings(const QString& path, UserSayingList& list, QString* error = nullptr);

// The editor's writer. Writes beside the old file and replaces it only when the new one is
// complete, so a failed write never loses the old sayings. A folder, FIFO or device at the
// path is left alone. Returns false and a Japanese message when nothing could be written.
bool saveEditorSayings(const QString& path, const UserSayingList& list, QString* error = nullptr);

}  // namespace tolvani
