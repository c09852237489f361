// Record files: a run's spill files, which hold records of texts and numbers
// in a compact binary form, written and read one record at a time. Every
// stage after the scans reads them again, and decoding JSON for them took a
// fifth of a run.
//
// A text is its length (32 bits) and its bytes, a number 64 bits, both in
// the byte order of the machine that reads them back; a length of all ones
// where a record would start marks the end of the file, which so tells a
// whole file from one cut short. The files live only while a run goes on
// and the next run removes them, so one cut short by a crash is never read;
// unlike the program's lasting files, they are written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kessalo {

// Every folder that holds record files lists them, one name a line, in a
// file of this name: each is listed before it is created, so that a later
// run removes only files that a run shows it wrote, even after a crash.
inline constexpr std::string_view RECORD_FILE_LIST = "record-files.txt";

// The file names listed in `folder`'s list of record files, sorted and each
// once; none when the list is missing, unreadable or not a regular file.
// Lines that are not a plain file name (a path, "..") are left out.
std::vector<std::filesystem::path> listed_record_files(const std::filesystem::path& folder);

// The fields of a record as bytes, appended to `out`: what a
// RecordFileWriter writes, for records kept in memory (RecordBytesReader).
void append_record_text(std::string& out, std::string_view text);
void append_record_number(std::string& out, int64_t number);
// The end mark that closes a whole file.
void append_record_end(std::string& out);

class RecordFileWriter {
 public:
  // Lists `file` in its folder's RECORD_FILE_LIST, then starts it as a new
  // file: whatever stands under its name (a file of an earlier run, a
  // planted link) is removed first and never written through. Throws
  // std::filesystem::filesystem_error naming the path when either cannot
  // be written (the list also when it is a link or has further names); so
  // do the calls below when the file cannot be written.
  explicit RecordFileWriter(std::filesystem::path file);

  // The fields of one record, in the order they are read back. A record
  // starts with a text: the reader tells its start from the end mark by
  // that text's length.
  void add_text(std::string_view text);
  void add_number(int64_t number);
  // A whole record made with append_record_text and append_record_number,
  // ended at once.
  void add_record(std::string_view fields);
  // Ends a record; writes out what has gathered once it is large.
  void end_record();
  // Writes the end mark and closes the file.
  void close();

  size_t records() const { return records_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void flush();

  std::filesystem::path file_;
  platform::File out_;
  std::string pending_;  // not yet written
  size_t records_ = 0;
};

// Reads the records of a record file held whole in memory: the same fields
// as RecordFileReader, as views into `bytes`, which must outlive them. A
// record's position lets it be read again later. Throws std::runtime_error
// saying that the `what` kept in `bytes` cannot be read when they are cut
// short, as a file without its end mark is.
class RecordBytesReader {
 public:
  RecordBytesReader(std::string_view bytes, std::string_view what);

  // Starts the next record; false at the end mark.
  bool next_record();
  // Where the current record starts, and a return to a record found so.
  size_t record_position() const { return record_; }
  void seek(size_t record_position);
  std::string_view text();
  int64_t number();

 private:
  std::string_view take_bytes(size_t size);
  [[noreturn]] void fail() const;

  std::string_view bytes_;
  std::string_view what_;
  size_t read_ = 0;
  size_t record_ = 0;
};

class RecordFileReader {
 public:
  // Opens `file`, a record file of `what` ("exposures", say), to be read
  // `block_bytes` at a time (more for a longer record). This and the calls
  // below throw std::runtime_error saying that the `what` kept in the file
  // cannot be read when it is missing or cut short.
  RecordFileReader(std::filesystem::path file, std::string_view what,
                   size_t block_bytes = size_t{1} << 20);

  // Starts the next record; false at the end mark.
  bool next_record();
  // The fields of the current record, in the order they were written. A
  // text stays valid until the next call.
  std::string_view text();
  int64_t number();

 private:
  std::string_view take_bytes(size_t size);
  [[noreturn]] void fail() const;

  std::filesystem::path file_;
  std::string what_;
  platform::File in_;
  std::vector<char> block_;
  size_t read_ = 0;  // bytes of `block_` already taken
  size_t end_ = 0;   // bytes of `block_` filled
};

}  // namespace kessalo
