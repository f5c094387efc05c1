// The whole program under scripted keys.
#include "support/scripted_program.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// Turns lists of keys into the text of a key script, lays out a home folder, and starts the
// program in a forked child whose exit status and output come back to the test. Keys {"a", "b"}
// from tick 10 give "10:a:1,10:a:0,13:b:1,13:b:0,", and the closing comma lets a close request be
// appended directly.
std::string menu_key_script(const std::vector<std::string>& keys, int first_tick) {
    std::string s;
    int tick = first_tick;
    for (const std::string& k : keys) {
        s += std::to_string(tick) + ":" + k + ":1," + std::to_string(tick) + ":" + k + ":0,";
        tick += 3;
    }
    return s;
}

std::string close_request_at(int tick) { return std::to_string(tick) + ":close:1"; }

std::string new_program_home(const std::string& name, const std::string& config) {
    const std::string home = make_scratch_dir(name);
    std::filesystem::create_directories(home + "/Brovarra");
    write_whole_file(home + "/Brovarra/config", config);
    return home;
}

child_result run_scripted_program(const std::string& program, const std::string& home, const std::string& script,
                                  const std::vector<std::string>& extra_args) {
    // Fetched before the fork: the folder is cached in a static, and one filled in by the child
    // would be lost to the parent.
    const std::string data = program_data_folder(program);
    std::vector<std::string> args = {program, "--lock-fps", "128", "--nosound"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    return run_forked([&] {
        set_program_child_environment(home, data, script, true);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv returns only when it fails, so status 127 means the program did not start.
        execv(program.c_str(), argv.data());
        _exit(127);
    });
}
