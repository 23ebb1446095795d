#pragma once
// The laser line the simulated sensor looks at: a bright band that drifts slowly to and fro.

namespace kvor::sim {

struct Edges {
    double left = 0;   // pixels
    double right = 0;  // pixels
};

class LineModel {
  public:
    // Centre at a quarter of the sensor, swinging by 7 % of it over 20 s, 5 % wide: inside
    // the start-up evaluation window for every pixel count.
    explicit LineModel(int pixels);

    // Puts the line's centre at a pixel; a moving line swings around it, a still one stays.
    void Place(double centrePixel, bool moving);
    // The line's edges t seconds after the sensor started.
    Edges At(double t) const;
    bool Moving() const { return moving_; }

  private:
    double centre_;
    double amplitude_;
    double halfWidth_;
    double periodSeconds_ = 20.0;
    bool moving_ = true;
};

}  // namespace kvor::sim
