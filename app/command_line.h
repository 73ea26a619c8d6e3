#pragma once

#include <QString>

namespace rkv {

// Service mode is on when the first '/' of the arguments is followed by 'C' or 'c'.
int StendModeFromArguments(const QString& arguments);

// The arguments without the program name, joined by single spaces.
QString ArgumentsText(int argc, char** argv);

}  // namespace rkv
