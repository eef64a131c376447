/*
 * Runs another writer on the database in a forked child, which opens the file with SQLite,
 * executes begin and changes as one statement list, then writes a byte to held_ and blocks reading
 * go_. The constructor waits for that byte, so holding() is true once the child got that far.
 * commit() writes to go_, reaps the child and reads its exit status. The destructor kills any
 * child that commit() did not reap.
 */
#include "tests/otherwriter.h"

#include <csignal>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

OtherWriter::OtherWriter(const std::string& file, const std::string& begin, const std::string& changes)
{
    if (pipe(go_) != 0 || pipe(held_) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, (begin + ";" + changes).c_str(), nullptr, nullptr, nullptr);
        char byte = 1;
        if (write(held_[1], &byte, 1) != 1 || read(go_[0], &byte, 1) != 1)
            _exit(1);
        // Exit code 0 only when COMMIT succeeds, 2 when it fails, 1 when the pipe handshake
        // breaks.
        _exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 2);
    }
    char byte = 0;
    holding_ = pid_ > 0 && read(held_[0], &byte, 1) == 1;
}

bool OtherWriter::commit()
{
    if (!holding_)
        return false;
    holding_ = false;
    const char byte = 1;
    if (write(go_[1], &byte, 1) != 1)
        return false;
    int status = -1;
    const bool ended = waitpid(std::exchange(pid_, -1), &status, 0) > 0;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

OtherWriter::~OtherWriter()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {go_[0], go_[1], held_[0], held_[1]})
        if (fd >= 0)
            close(fd);
}
