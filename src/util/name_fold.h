// Callers' names compared without regard to case. Boards write a name in the
// case the caller typed it, the door's command line is upper-cased, so one
// caller reaches the door as "Mary Lee" and as "MARY LEE": wherever names
// are compared (the user base, the top ten, the sysop's tool), they are
// compared folded.
#pragma once

#include <string>

// `name` (code page 437) with every letter that has a capital in code page
// 437 made that capital: a-z, and the accented pairs ü/Ü, é/É, ä/Ä, å/Å,
// ç/Ç, æ/Æ, ö/Ö, ñ/Ñ. Letters without a capital in the code page (â, à, ê,
// ß...), the Greek letters of its mathematical symbols and every other
// byte stay as they are.
std::string FoldedName(std::string name);

// Whether two names are one caller's.
bool SameName(const std::string& a, const std::string& b);
