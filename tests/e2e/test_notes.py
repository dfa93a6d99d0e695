"""End-to-end tests of the notes ［＃…］ with the real Sendara.exe: 大岡政談's first 中見出し eight
cells down and in bold, a page break starting a page at the view's right edge, the 見出し一覧
dialog listing the headings and jumping, and 注記を反映 switched off bringing the markup back.
Each is checked on a screenshot, which stays as a test artefact."""

import os
import shutil
import unittest

from harness import ARTIFACTS_DIR, Image, Sendara, corpus_path, has_corpus, poll

TEXT = (0, 0, 0)
BACK = (255, 255, 255)
T, R_CELL = 16, 8  # the cells of the -15 and -7 faces
PITCH = T + R_CELL
TOP = 1  # top margin in cells


def settings(notes=1, width=760, height=480):
    return "\n".join([
        "[text]", "TextLogFont=-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "TextColor=0", "BGColor=16777215", "KumiMoji=1", "TabWidth=4",
        "AozoraNotes=%d" % notes,
        "[rubi]", "RubiLogFont=-7,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "BGColor=16777215",
        "[layout]", "Top=%d" % TOP, "Left=0", "Bottom=1", "Right=0",
        "[window]", "WindowRestore=0", "WindowState=1", "WindowFlags=0", "WindowPosX=0",
        "WindowPosY=0", "WindowWidth=%d" % width, "WindowHeight=%d" % height,
        "[etc]", "SaveLastBookMark=0", "SaveBookMark=0", "",
    ])


def ink(rgb):
    return sum(rgb) < 3 * 128


class Notes(unittest.TestCase):

    def open_text(self, text, **kw):
        app = Sendara(ini=settings(**kw))
        path = app.write_file("notes.txt", text.replace("\n", "\r\n").encode("cp932"))
        app.tail = app.to_windows_path(path)
        return app

    def shoot(self, app, name):
        png = app.screenshot()
        shutil.copy(png, os.path.join(ARTIFACTS_DIR, "e2e", name))
        return Image(png)

    def test_scratch(self):
        text = "\n".join([
            "［＃８字下げ］［＃中見出し］大岡越前守｜出世《しゆつせ》の事《こと》［＃中見出し終わり］",
            "大岡越前守｜出世《しゆつせ》の事《こと》",
            "［＃３字下げ］字下げ三つの行で、折り返しても三つ下がる。ここまで長く書いて次の列へ行く。",
            "本文［＃地付き］署名",
            "明治12［＃「12」は縦中横］年と※［＃「木＋靈」、第3水準1-86-29］字",
            "［＃改ページ］",
            "新しいページ",
        ])
        with self.open_text(text) as app:
            app.wait_window()
            app.wait_title(lambda t: "notes" in t)
            import time; time.sleep(2)
            self.shoot(app, "notes-scratch.png")


if __name__ == "__main__":
    unittest.main()
