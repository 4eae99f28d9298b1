// A unit image made in the test by the project's generators: dictionaries
// built by vardelin-dictbuild from sources and headword lists written here,
// laid out with the unit-image builder from a description, and served (with
// an SD card folder when asked); the program then connects to it.
#pragma once

#include "DesktopFixture.h"

#include "RunProgram.h"

#include <string>
#include <vector>

class BuiltUnitTest : public DesktopTest {
protected:
    /// Writes a text file in the work folder; its path.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(m_temp / name, std::ios::binary) << text;
        return (m_temp / name).string();
    }
    /// Runs vardelin-dictbuild with these arguments.
    void DictBuild(const std::vector<std::string>& args) {
        const testsupport::TRun run = testsupport::RunProgram(VARDELIN_DICTBUILD, args, 60);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    /// Builds NAME.dat in the work folder from a source and a headword list (WORD<TAB>ENTRY
    /// lines), with the further options given; the list's path.
    std::string Dictionary(const std::string& name, const std::string& source,
                           const std::string& headwords,
                           const std::vector<std::string>& options = {}) {
        const std::string list = Write(name + ".latin", headwords);
        std::vector<std::string> args{"--headwords", list};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Write(name + ".src", source));
        args.push_back((m_temp / (name + ".dat")).string());
        DictBuild(args);
        return list;
    }
    /// Lays the description out (its data paths relative to the work folder) and puts the
    /// built files given in place of the card's placeholders of the same names.
    void LayOut(const char* description, const std::vector<std::string>& cardFiles = {}) {
        tools::TUnitImage image;
        std::string error;
        ASSERT_TRUE(tools::ParseUnitDescription(description, image, error)) << error;
        image.baseDir = m_temp.string();
        ASSERT_TRUE(tools::BuildUnitImage(image, (m_temp / "image").string(), error)) << error;
        for (const std::string& name : cardFiles)
            fs::copy_file(m_temp / name, m_temp / "image/e-dict/Data" / name,
                          fs::copy_options::overwrite_existing);
    }
    /// Serves the laid-out image, with an empty SD card folder when asked, starts the program
    /// and waits until it connected.
    void ServeAndConnect(bool card = false) {
        if (card)
            fs::create_directories(m_temp / "card");
        ServeUnit(m_temp / "image", card ? m_temp / "card" : fs::path());
        StartProgram();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
        Settle(200);
        m_list = m_frame->GetListPane();
        m_text = m_frame->GetTextPane();
        ASSERT_NE(m_list, nullptr);
        ASSERT_NE(m_text, nullptr);
    }
    /// Sends the command as a menu does (gated by its update handler).
    void Command(UINT id) {
        plat::SendMessageW(m_frame->m_hWnd, plat::WM_COMMAND, id, 0);
        Settle(50);
    }
    /// The check mark the command's update handler gives.
    int Checked(UINT id) {
        plat::CCmdUI ui;
        ui.m_nID = id;
        m_frame->OnCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui);
        return ui.m_nCheck;
    }

    desk::CListerView* m_list = nullptr;
    desk::CMainTextView* m_text = nullptr;
};
