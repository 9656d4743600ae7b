#pragma once
// The entry points of the zr58report module: what zr58ctl, which links no QtGui, finds
// with QLibrary for the commands that print. Plain functions, so that resolving them
// needs no class from the module.

#include <QByteArray>
#include <QCoreApplication>

// A QGuiApplication that shows no window (offscreen; on Windows its own platform, which finds
// the system fonts), in place of the program's QCoreApplication.
using Zr58ReportApplication = QCoreApplication* (*)(int* argc, char** argv);
// The protocol of the record stored as recordBytes, as PDF; false when either fails.
using Zr58ReportProtocol = bool (*)(const QByteArray* recordBytes, QByteArray* pdf);

inline constexpr char kZr58ReportApplication[] = "zr58report_application";
inline constexpr char kZr58ReportProtocol[] = "zr58report_protocol";
