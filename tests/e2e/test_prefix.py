"""The Wine prefix the program runs in: code page 932, the Japanese system faces served by the IPA
fonts (their "@" vertical forms too), and a crash that prints instead of waiting on a dialog."""

import subprocess
import unittest

from harness import Worker

# Face the program asks for -> the IPA face that must serve it.
REPLACEMENTS = [
    ("ＭＳ 明朝", "IPAMincho"),
    ("ＭＳ Ｐ明朝", "IPAPMincho"),
    ("ＭＳ ゴシック", "IPAGothic"),
    ("ＭＳ Ｐゴシック", "IPAPGothic"),
]


class PrefixTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.worker = Worker.current()

    def font(self, face):
        name, charset, family, has_glyph, file_size = self.worker.driver("font-info", face).split("\t")
        return {"charset": int(charset), "glyph": has_glyph == "1", "size": int(file_size)}

    def test_ansi_code_page_is_932(self):
        self.assertEqual(self.worker.driver("acp").split()[0], "932")

    def test_japanese_system_faces_are_served_by_the_ipa_fonts(self):
        sizes = {}
        for face, ipa in REPLACEMENTS:
            with self.subTest(face=face):
                expected = self.font(ipa)
                self.assertGreater(expected["size"], 0, "%s is not installed" % ipa)
                for asked in (face, "@" + face):
                    got = self.font(asked)
                    self.assertEqual(got["size"], expected["size"], "%s is not served by %s" % (asked, ipa))
                    self.assertEqual(got["charset"], 128)  # SHIFTJIS_CHARSET
                    self.assertTrue(got["glyph"])
                sizes[ipa] = expected["size"]
        # Four different files: a check that could not tell them apart would prove nothing.
        self.assertEqual(len(set(sizes.values())), 4, sizes)

    def test_a_crash_shows_no_dialog(self):
        result = subprocess.run(["wine", "reg", "query", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog"],
                                env=self.worker.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=60)
        self.assertIn("0x0", result.stdout.decode("utf-8", "replace"))


if __name__ == "__main__":
    unittest.main()
