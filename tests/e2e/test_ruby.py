"""End-to-end test of ruby set beside its base with the real Sendara.exe: rubies longer than their
bases side by side, each drawn whole and apart from the next, and a left ruby beside the next
line's right ruby, at the starting size and after a Ctrl + wheel zoom. The ruby font is as large
as the text's, as the settings file's default has it, so that every ruby here is longer than its
base. The screenshots stay as test artefacts."""

import os
import shutil
import unittest

from harness import ARTIFACTS_DIR, Image, Sendara, poll

RUBY_INK = (0, 0, 255)
RUBY_BACK = (255, 240, 200)

# Each pair side by side in one line, then each word in a line of its own.
PAIRS = [("姉《ねえ》", "様《さま》"), ("承《うけたまわ》る", "日《ひ》"), ("吾《ワガ》", "国道《クニノミチ》")]
# A base with a right and a left ruby, the next line with a right ruby, and the first line again
# at the end: its left ruby stands in the strip of the empty column that ends its line, whatever
# follows, so five strips: スメラギ, オホキミ（？）, クニノミチ, スメラギ, オホキミ（？）.
LEFT = ["天皇《スメラギ》［＃「天皇」の左に「オホキミ（？）」のルビ］", "国道《クニノミチ》"]
LEFT_LINES = LEFT + LEFT[:1]
LEFT_STRIPS = 5


def settings():
    return "\n".join([
        "[text]", "TextLogFont=-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "TextColor=0", "BGColor=16777215", "KumiMoji=1",
        "[rubi]", "RubiLogFont=-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "RubiColor=16711680", "BGColor=13168895",
        "[layout]", "Top=1", "Left=0", "Bottom=1", "Right=0",
        "[window]", "WindowRestore=0", "WindowState=1", "WindowFlags=0", "WindowPosX=0",
        "WindowPosY=0", "WindowWidth=760", "WindowHeight=560",
        "[etc]", "SaveLastBookMark=0", "SaveBookMark=0", "",
    ])


def ruby_strips(image, view):
    """The ruby strips of the view's columns, right to left: for each, its x range and the
    number of ruby ink pixels in it."""
    left, top, right, bottom = view
    xs = [x for x in range(left, right)
          if image.region_colors(x, top, 1, bottom - top)[RUBY_BACK] > 0]
    strips = []
    for x in xs:
        if strips and strips[-1][1] == x:
            strips[-1][1] = x + 1
        else:
            strips.append([x, x + 1])
    strips.reverse()
    return [(a, b, image.region_colors(a, top, b - a, bottom - top)[RUBY_INK]) for a, b in strips]


class AdjacentRubyTests(unittest.TestCase):
    def check(self, app, name, wider_than=0):
        view = app.view_rect()

        def probe():
            png = app.screenshot(suffix=name)
            strips = ruby_strips(Image(png), view)
            count = 3 * len(PAIRS) + LEFT_STRIPS
            ready = len(strips) == count and all(s[1] - s[0] > wider_than for s in strips)
            return (png, strips) if ready else None
        shot = poll(probe, 15, interval=0.3)
        self.assertIsNotNone(shot, "the %d ruby strips did not appear" % (3 * len(PAIRS) + LEFT_STRIPS))
        png, strips = shot
        shutil.copy(png, os.path.join(ARTIFACTS_DIR, "e2e", "ruby-%s.png" % name))
        for k, (first, second) in enumerate(PAIRS):
            together, alone, other = (s[2] for s in strips[3 * k:3 * k + 3])
            self.assertGreater(alone, 0, first)
            self.assertGreater(other, 0, second)
            # Nothing of either ruby is covered by the other.
            self.assertEqual(together, alone + other, "%s%s at %s" % (first, second, name))
        right, left, following, right_alone, left_alone = (s[2] for s in strips[3 * len(PAIRS):])
        self.assertGreater(following, 0, LEFT[1])
        # The left ruby beside the next line's ruby is drawn as where nothing follows it, and
        # the strips are each one ruby's (no strip holds both).
        self.assertEqual(left, left_alone, "the left ruby at %s" % name)
        self.assertEqual(right, right_alone, "the right ruby on the same base at %s" % name)
        self.assertGreater(left, right, "オホキミ（？） is longer than スメラギ")
        return strips[0][1] - strips[0][0]

    def test_adjacent_long_rubies_stay_whole_at_two_sizes(self):
        lines = []
        for first, second in PAIRS:
            lines += [first + second, first, second]
        lines += LEFT_LINES
        app = Sendara(ini=settings())
        path = app.write_file("ruby.txt", "\r\n".join(lines) + "\r\n")
        app.tail = app.to_windows_path(path)
        with app:
            app.wait_window()
            strip = self.check(app, "start")
            left, top, right, bottom = app.view_rect()
            fx, fy = (left + right) // 2, (top + bottom) // 2
            for _ in range(3):  # three notches away from the user: three steps larger
                app.worker.run(["xdotool", "mousemove", "--window", str(app._xid()), str(fx),
                                str(fy), "keydown", "ctrl", "click", "4", "keyup", "ctrl"])
            self.check(app, "zoomed", wider_than=strip)
            self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
