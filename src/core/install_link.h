#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>

// The install link a user may have copied before installing: its query
// parameters go into installLinkParams, its "source" becomes the install
// source of this run.

// The parameters of a clipboard text (already percent-decoded): leading
// parts up to a "?" that comes before the first "=" are cut off, pieces are
// split on "&", whitespace is dropped, a piece without a key is skipped and
// a later key wins.
QMap<QString, QString> parseInstallLinkText(const QString &text);

// Reads the clipboard and lays its parameters over installLinkParams,
// writing the start-up stages 11 to 14 on the way. Never fails.
QCoro::Task<> readInstallLinkParams();

// readInstallLinkParams, bounded: a read that outlives `limit` fails the wait
// with a time-out and goes on, and may still fill the parameters.
QCoro::Task<> readInstallLinkWithin(std::chrono::milliseconds limit);

// The link's "source", when it has one, is this run's install source.
void applyInstallSource();

// Sets and stores each non-empty value ("resetChannel", "resetSource").
void setChannelAndSource(const QString &channel, const QString &source);
