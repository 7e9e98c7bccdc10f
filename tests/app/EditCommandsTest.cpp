// Editing commands driven through the view window: Autofill and the fills
// into a new window, the horizon of a photograph, and unyawing a panorama.
#include "CommandFixture.h"
#include "MakeJpeg.h"
#include "RunProgram.h"
#include "shell/Canvas.h"
#include "shell/Window.h"
#include "still/PoleFill.h"
#include "still/StillLoad.h"

#include <QWidget>
#include <cmath>

namespace {

// A direction sphere w by w / 2 whose top rows (the zenith) are black.
std::string makeCappedSphereJpeg(int w, int blackRows) {
  // The picture is two to one. Its top blackRows rows are black and every other pel is coloured by
  // its direction: with w = 1024, 24 black rows cover about 8.4 degrees from the zenith.
  int h = w / 2;
  return encodeJpeg(w, h, 3, JCS_RGB, 95, [w, h, blackRows](int r, unsigned char *s) {
    // This is the latitude of the row's centre: row 0 of 512 gives 90 - 0.5 * 180 / 512, about
    // 89.82.
    double lat = 90 - (r + 0.5) * 180.0 / h;
    for (int i = 0; i < w; i++, s += 3) {
      if (r < blackRows)
        s[0] = s[1] = s[2] = 0;
      else
        getDirectionColour((i + 0.5) * 360.0 / w - 180, lat, s);
    }
  });
}

struct EditCommands : CommandFixture {
  Still *reload(const std::string &path) {
    Still *back = makeStill(nullptr);
    // The saved file is read into a still of its own, apart from the view's still, so the check
    // sees what is on disk.
    EXPECT_EQ(loadStillFromFile(back, path.c_str(), false, false, nullptr), 0);
    return back;
  }
  PanView *waitForSecondView() {
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(countAppPanViews(app), 2);
    // The new view may come before or after the first in the list, so whichever one is not view is
    // taken.
    return app->views != view ? app->views : app->views->next;
  }
};

TEST_F(EditCommands, AutofillReachesTheSavedFile) {
  // Pole filling on load is off, so the only fill is the one the command makes.
  app->poleFill = false;
  std::string path = addFile("capped.jpg", makeCappedSphereJpeg(1024, 24));
  ASSERT_TRUE(load(path));
  EXPECT_FALSE(isStillChanged(view->still)) << "not filled on load";
  command(view, ID_PANFILLAUTOPOP);
  EXPECT_EQ(view->still->autofilled, POLE_FILLED_ZENITH);
  ASSERT_TRUE(isStillChanged(view->still));
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANSAVE);
  EXPECT_EQ(lastMessage(), "Image successfully saved to '" + path + "' (1024 x 512).");
  Still *back = reload(path);
  // The top row is y - 1, inside the band that was black before the fill.
  const uint8_t *top = getImagePel(back->image, 100, back->image->y - 1);
  EXPECT_GT(top[1] + top[2] + top[3], 30) << "the zenith as saved is filled";
  freeStill(back);
  // When djpeg is installed, the saved file must also decode with a second decoder.
  if (haveProgram("djpeg")) {
    std::string out;
    EXPECT_EQ(runProgram({"djpeg", "-ppm", path}, &out), 0);
  }
}

TEST_F(EditCommands, FillsOpenTheFilledPictureInANewWindow) {
  app->poleFill = false;
  struct Case {
    const char *what;
    std::string jpeg;
    int command;
    int pressY;        // the press point, canvas pels from the bottom, or -1
    const char *named; // what the new picture is called
  } cases[] = {
      {"part sphere expanded",
       encodeJpeg(1024, 384, 3, JCS_RGB, 90,
                  [](int, unsigned char *s) {
                    // A 1024 by 384 grey picture is not two to one, so filling makes it into a
                    // whole sphere.
                    for (int i = 0; i < 3 * 1024; i++) s[i] = 120;
                  }),
       ID_PANFILLSPHERE, -1, "fill_sphere"},
      {"zenith filled from the cursor", makeCappedSphereJpeg(1024, 24), ID_PANFILLZENITH, 1,
       "fill_filled"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load(addFile("fill.jpg", c.jpeg)));
    Still *old = view->still;
    command(view, ID_REDRAWNOW);
    if (c.pressY >= 0) {
      // Looking up 60 degrees and pressing above the centre puts the press point toward the zenith
      // for the fill from the cursor.
      view->stance.pitch = 60;
      command(view, ID_REDRAWALL);
      command(view, ID_REDRAWNOW);
      press(view->window->canvas->width / 2, view->window->canvas->height * 3 / 4);
    }
    command(view, c.command);
    PanView *filled = waitForSecondView();
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(filled->still, nullptr);
    EXPECT_TRUE(isStillFullSphere(filled->still));
    EXPECT_EQ(view->still, old) << "the picture of the first view is kept";
    EXPECT_EQ(filled->stillname, nullptr) << "the new picture is no file's";
    // It is named after the picture it was made from, in the window's
    // title and in the name proposed for saving it (where that one lies).
    std::string title = getWindowHandle(filled->window)->windowTitle().toStdString();
    std::string named = c.named;
    // The title shows the made name with '_' replaced by a space; in both names the '_' is at
    // index 4, so "fill_sphere" becomes "fill sphere".
    EXPECT_EQ(title.rfind("Skylumen - " + named.replace(4, 1, " ") + "; ", 0), 0u) << title;
    setFileSelectorAnswer(nullptr);
    command(filled, ID_PANSAVEAS);
    EXPECT_EQ(getLastFileSelection()->name, std::string(c.named) + ".jpg");
    // The start folder is that of the picture the new one was made from, which is where addFile
    // wrote fill.jpg.
    EXPECT_STREQ(getLastFileSelection()->start, folder.c_str());
    Window *window = filled->window;
    // The second view is dropped and its window destroyed, so the next case again finds exactly
    // two views.
    dropAppPanView(app, filled);
    destroyWindow(window);
    EXPECT_TRUE(waitIdle());
  }
}

TEST_F(EditCommands, HorizonOfAPhotographIsSavedWithIt) {
  std::string path =
      addFile("level.jpg", encodeJpeg(600, 400, 3, JCS_RGB, 90, [](int r, unsigned char *s) {
                // Rows before row 200 are light and later ones dark, so the horizon lies across
                // the middle of the picture.
                for (int i = 0; i < 3 * 600; i++) s[i] = r < 200 ? 200 : 60;
              }));
  ASSERT_TRUE(load(path));
  command(view, ID_REDRAWNOW);
  // Pressing at three quarters of the height from the bottom marks the horizon above the centre.
  press(view->window->canvas->width / 2, view->window->canvas->height * 3 / 4);
  command(view, ID_SETHORIZON);
  double tilt = getStillNumber(view->still, STN_TILT);
  ASSERT_FALSE(std::isnan(tilt));
  EXPECT_LT(tilt, -1) << "the horizon is above the centre: the camera looked down";
  EXPECT_TRUE(app->show.showHorizonLine);
  setMessageBoxAnswer(IDOK);
  command(view, ID_PANSAVE);
  Still *back = reload(path);
  // The tilt must come back from the saved file within 0.01 degrees.
  EXPECT_NEAR(getStillNumber(back, STN_TILT), tilt, 0.01);
  freeStill(back);
}

TEST_F(EditCommands, UnyawOpensThePanoramaTurnedInANewWindow) {
  ASSERT_TRUE(load(addFile("sphere.jpg", makeDirectionSphereJpeg(512))));
  view->stance.yaw = 90;
  command(view, ID_STILLUNYAW);
  PanView *turned = waitForSecondView();
  ASSERT_NE(turned, nullptr);
  ASSERT_NE(turned->still, nullptr);
  EXPECT_NEAR(turned->stance.yaw, 0, 0.5);
  EXPECT_NEAR(view->stance.yaw, 90, 1e-9) << "the first view is left as it was";
  // Pel 256, 128 is the centre of the 512 by 256 turned sphere; its colour decodes to the
  // direction it shows.
  const uint8_t *p = getImagePel(turned->still->image, 256, 128);
  double lon, lat;
  ASSERT_TRUE(readDirectionColour(p[1], p[2], p[3], &lon, &lat));
  EXPECT_NEAR(lon, 90, 2) << "the centre shows what the view looked at";
}

} // namespace
