#pragma once
// A program the window tests start as a child process (the window probe by
// default), its stdout and stderr in files of its own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Probe
{
    pid_t pid = -1;
    int iChild = NextChild(); // each child of the test has files of its own
    std::string out = Path(iChild, ".out");
    std::string err = Path(iChild, ".err");

    // The environment settings are added to the test's own.
    void Start(const std::vector<std::string>& environment,
               const std::vector<std::string>& args = {},
               const std::string& program = SKERRY_WINDOW_PROBE)
    {
        pid = fork();
        if (pid == 0)
        {
            // Ends with the test, even when the test is killed for taking too long.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (const std::string& setting : environment)
                putenv(const_cast<char*>(setting.c_str()));
            int iOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int iErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(iOut, 1);
            dup2(iErr, 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    bool WaitForOutput(const std::string& text, int iSeconds = 20)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(iSeconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (ReadFile(out).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The exit status, or -1 when the probe had to be killed.
    int Finish(int iSeconds = 20)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(iSeconds);
        int iStatus = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (waitpid(pid, &iStatus, WNOHANG) == pid)
                return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &iStatus, 0);
        return -1;
    }

  private:
    static int NextChild()
    {
        static int s_iChildren = 0;
        return ++s_iChildren;
    }
    static std::string Path(int iChild, const char* szEnd)
    {
        return ::testing::TempDir() + "probe_" + std::to_string(getpid()) + "_" +
               std::to_string(iChild) + szEnd;
    }
};
