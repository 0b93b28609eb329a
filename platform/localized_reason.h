#pragma once
// A failure's reason in the user's language, for a message. The reasons are
// made in English where the failure happens (the log keeps them so, for a
// bug report); a message shows them through here: the operating system's
// "ENOSPC (No space left on device)" keeps the error's name and gets
// translated words, and "not a regular file (a FIFO)" reads as a whole in
// the user's language. A part without a translation stays as it came.
//
// Reasons of our own (a dive file that does not read, a folder that cannot
// be listed) are made from forms kept here by the keys the tables translate
// them under: made with reasonText, they read as a whole in the user's
// language, wherever they stand in a longer reason.
#include <string>
#include <vector>

namespace bx {

std::string localizedReason(const std::string& reason);

// The English form of key with "%1", "%2", ... replaced by the arguments
// (file keys, quoted file text, numbers, paths, an inner reason). A key
// without a form gives the key.
std::string reasonText(const std::string& key, const std::vector<std::string>& arguments = {});

struct ReasonForm {
  const char* key;
  const char* english;
};
// Every form, for the tables' test.
const std::vector<ReasonForm>& reasonForms();

}  // namespace bx
