// A PulseAudio of the test's own, as a desktop has one: its runtime folder,
// socket and state in a temporary folder, a null sink (32-bit float, 48 kHz,
// stereo) and no session bus. ALSA's "default" is routed to it through a
// scratch HOME's .asoundrc, and parecord records the sink's monitor. The
// server logs at debug level, which names each underrun of a playback
// stream (the ALSA plug-in does not report all of them to its client).
// Processes are started by posix_spawn and ended by their ids.
#pragma once

#include "tests/system/TempFolder.h"

#include <alsa/asoundlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

class PulseTestServer
{
public:
    static constexpr const char *cpSink = "tarvanel_test";
    static constexpr uint32_t uRate = 48000;

    PulseTestServer()
    {
        strHome = Folder.Path("home");
        strRuntime = Folder.Path("runtime");
        ::mkdir(strHome.c_str(), 0700);
        ::mkdir(strRuntime.c_str(), 0700);
        ::mkdir((strHome + "/.config").c_str(), 0700);
        ::mkdir((strHome + "/.config/pulse").c_str(), 0700);
        strSocket = strRuntime + "/native";
        // The clients never start a server of their own (a killed server
        // stays dead).
        std::ofstream(strHome + "/.config/pulse/client.conf") << "autospawn = no\n";
        std::ofstream(strHome + "/.asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
        const std::vector<std::string> vecArgs = {
            "pulseaudio", "--daemonize=no", "--system=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
            "--log-target=file:" + Folder.Path("pulse.log"), "--log-level=debug",
            "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + strSocket,
            "-L", std::string("module-null-sink sink_name=") + cpSink + " format=float32le rate=" +
                      std::to_string(uRate) + " channels=2"};
        iServer = Spawn(vecArgs, ServerEnvironment());
        if (iServer <= 0)
        {
            strFailure = "pulseaudio does not start (is the pulseaudio package installed?)";
            return;
        }
        // Waits only to catch a server that hangs at start.
        const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < tpEnd)
        {
            if (Exited(iServer))
            {
                iServer = -1;
                strFailure = "pulseaudio ended at start: " + ReadText(Folder.Path("pulse.log"));
                return;
            }
            const pid_t iInfo = Spawn({"pactl", "--server=" + Server(), "info"}, ClientEnvironment());
            if (iInfo > 0 && WaitExit(iInfo) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        strFailure = "pulseaudio does not answer on its socket";
    }
    // Ends the recording and the server; the environment RouteAlsa changed
    // is as it was.
    ~PulseTestServer()
    {
        StopRecording();
        Kill();
        for (auto it = vecSaved.rbegin(); it != vecSaved.rend(); ++it)
        {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        snd_config_update_free_global();
    }
    PulseTestServer(const PulseTestServer &) = delete;
    PulseTestServer &operator=(const PulseTestServer &) = delete;

    // Empty when the server answers; else why it could not start.
    const std::string &Failure() const { return strFailure; }
    // The scratch HOME that holds .asoundrc.
    const std::string &Home() const { return strHome; }
    std::string Server() const { return "unix:" + strSocket; }
    const TempFolder &Temp() const { return Folder; }

    // This process's alsa-lib reads the system configuration and the scratch
    // HOME's .asoundrc afresh, and its PulseAudio clients reach the server.
    void RouteAlsa()
    {
        Set("HOME", strHome.c_str());
        Set("PULSE_SERVER", Server().c_str());
        Set("PULSE_CLIENTCONFIG", (strHome + "/.config/pulse/client.conf").c_str());
        Set("ALSA_CONFIG_PATH", nullptr);
        snd_config_update_free_global();
    }

    // parecord of the sink's monitor into strPath: raw 32-bit float, stereo,
    // at the sink's rate, with 10 ms latency, as a call on a desktop records
    // (the sink then runs at that latency too). True once the recording
    // stream runs.
    bool StartRecording(const std::string &strPath)
    {
        iRecorder = Spawn({"parecord", "--server=" + Server(), "--device=" + std::string(cpSink) + ".monitor", "--raw",
                           "--latency-msec=10", "--format=float32le", "--rate=" + std::to_string(uRate), "--channels=2", strPath},
                          ClientEnvironment());
        if (iRecorder <= 0)
            return false;
        // The recording runs once the file holds a quarter of a second of
        // the monitor (the idle sink's silence).
        const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < tpEnd && !Exited(iRecorder))
        {
            struct stat Stat{};
            if (::stat(strPath.c_str(), &Stat) == 0 && Stat.st_size >= off_t(uRate / 4 * 8))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Ends parecord (SIGINT: it writes out what it holds) and waits for it.
    void StopRecording()
    {
        if (iRecorder <= 0)
            return;
        ::kill(iRecorder, SIGINT);
        WaitExit(iRecorder);
        iRecorder = -1;
    }

    // The server killed, as a crashing sound server ends.
    void Kill()
    {
        if (iServer <= 0)
            return;
        ::kill(iServer, SIGKILL);
        WaitExit(iServer);
        iServer = -1;
    }

    // The underruns of playback streams the server logged so far, one line
    // each.
    std::vector<std::string> Underruns() const
    {
        std::vector<std::string> vecLines;
        std::ifstream In(Folder.Path("pulse.log"));
        for (std::string strLine; std::getline(In, strLine);)
            if (strLine.find("Implicit underrun of ") != std::string::npos)
                vecLines.push_back(strLine);
        return vecLines;
    }

    // The left channel of a recording of StartRecording.
    static std::vector<float> LeftChannel(const std::string &strPath)
    {
        const std::string strRaw = ReadText(strPath);
        std::vector<float> vecLeft(strRaw.size() / 8);
        for (size_t i = 0; i < vecLeft.size(); ++i)
            std::memcpy(&vecLeft[i], strRaw.data() + 8 * i, 4);
        return vecLeft;
    }

private:
    // Sets (cpValue null: unsets) the variable, keeping its first value.
    void Set(const char *cpName, const char *cpValue)
    {
        const char *cpOld = std::getenv(cpName);
        vecSaved.push_back({cpName, {cpOld != nullptr, cpOld != nullptr ? cpOld : ""}});
        if (cpValue != nullptr)
            setenv(cpName, cpValue, 1);
        else
            unsetenv(cpName);
    }

    static std::string ReadText(const std::string &strPath)
    {
        std::ifstream In(strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }

    // The environment with the server's own folders and no session bus.
    std::vector<std::string> ServerEnvironment() const
    {
        std::vector<std::string> vecEnv = ClientEnvironment();
        vecEnv.push_back("XDG_RUNTIME_DIR=" + strRuntime);
        vecEnv.push_back("PULSE_RUNTIME_PATH=" + strRuntime);
        vecEnv.push_back("PULSE_STATE_PATH=" + Folder.Path("state"));
        return vecEnv;
    }
    std::vector<std::string> ClientEnvironment() const
    {
        const auto Dropped = [](const std::string &strEntry) {
            for (const char *cpDrop : {"HOME=", "XDG_RUNTIME_DIR=", "PULSE_", "DBUS_SESSION_BUS_ADDRESS=", "DISPLAY="})
                if (strEntry.rfind(cpDrop, 0) == 0)
                    return true;
            return false;
        };
        std::vector<std::string> vecEnv;
        for (char **cpp = environ; *cpp != nullptr; ++cpp)
            if (!Dropped(*cpp))
                vecEnv.emplace_back(*cpp);
        vecEnv.push_back("HOME=" + strHome);
        vecEnv.push_back("PULSE_CLIENTCONFIG=" + strHome + "/.config/pulse/client.conf");
        return vecEnv;
    }

    // The process's id, or -1 when it did not start; its output is dropped.
    static pid_t Spawn(const std::vector<std::string> &vecArgs, const std::vector<std::string> &vecEnv)
    {
        std::vector<char *> vecArgv, vecEnvp;
        for (const std::string &strArg : vecArgs)
            vecArgv.push_back(const_cast<char *>(strArg.c_str()));
        vecArgv.push_back(nullptr);
        for (const std::string &strEntry : vecEnv)
            vecEnvp.push_back(const_cast<char *>(strEntry.c_str()));
        vecEnvp.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t iPid = -1;
        const int iResult = posix_spawnp(&iPid, vecArgv[0], &Actions, nullptr, vecArgv.data(), vecEnvp.data());
        posix_spawn_file_actions_destroy(&Actions);
        return iResult == 0 ? iPid : -1;
    }

    static bool Exited(pid_t iPid)
    {
        int iStatus = 0;
        return ::waitpid(iPid, &iStatus, WNOHANG) == iPid;
    }
    static int WaitExit(pid_t iPid)
    {
        int iStatus = 0;
        while (::waitpid(iPid, &iStatus, 0) < 0)
            if (errno != EINTR)
                return -1;
        return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    }

    TempFolder Folder;
    std::string strHome;
    std::string strRuntime;
    std::string strSocket;
    std::string strFailure;
    pid_t iServer = -1;
    pid_t iRecorder = -1;
    // Variable, then whether it was set and its value, in the order changed.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> vecSaved;
};
