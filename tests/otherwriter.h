#pragma once
// Another program writing to a database file: a process of its own that
// opens the file, begins a transaction and makes its changes, then holds
// the lock until let go, when it commits.
#include <string>
#include <sys/types.h>

class OtherWriter {
public:
    // Returns once the other program holds the file: begin is its
    // transaction's start ("BEGIN IMMEDIATE"), changes its statements.
    OtherWriter(const std::string& file, const std::string& begin, const std::string& changes);
    ~OtherWriter();
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    bool holding() const { return holding_; }
    // Lets the other program commit and end; whether its commit went in.
    bool commit();

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    int held_[2] = {-1, -1};
    bool holding_ = false;
};
