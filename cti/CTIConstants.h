#pragma once
// Texts the CTI server expects verbatim.

#include <QString>

// The application name the link registers under.
inline const QString kCTIApplicationName = QStringLiteral("Quorvel Sorvane");
// A partition text that names one partition although it holds blanks: resource requests send it whole.
inline const QString kCTIUnsplitPartition = QStringLiteral("Ostwick <None> partition");
