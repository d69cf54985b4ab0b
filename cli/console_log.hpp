// Where graftwell-cli remap sends the load's log records.
#pragma once

#include <QString>

#include <iosfwd>
#include <string>

#include "remap/remap_log.h"

namespace cli {

// Passes every record on to the program's log. Standard error gets what a
// user needs: the explanation of the failure that ended the load, in plain
// words (kept for the caller to show). With `verbose` it also gets every
// record at INFO and above in the log's layout, failures described in full.
class ConsoleLog final : public RemapLog {
public:
    ConsoleLog(RemapLog& log, std::ostream& err, bool verbose) : m_log(log), m_err(err), m_verbose(verbose) {}

    // The explanation of the last failure logged (ending in a line end);
    // empty when none was.
    const std::string& lastFailure() const { return m_lastFailure; }

protected:
    void record(QtMsgType level, const QString& message, const std::source_location& where) override;
    void recordFailure(const QString& heading, const std::exception& failure,
                       const std::source_location& where) override;

private:
    void echo(QtMsgType level, const QString& message, const std::source_location& where);

    RemapLog& m_log;
    std::ostream& m_err;
    bool m_verbose;
    std::string m_lastFailure;
};

}  // namespace cli
