#include "program/session.h"

Session::Session() : run_(0, LevelEntry{}, RunSettings{}, noKills_, output_), playing_(run_) {}
