/*
 * Renders the default patch to the path in the first argument, or to quorvane_drone.wav when there
 * is none.
 */
#include "render/render_drone.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "quorvane_drone.wav";
    try {
        quorvane::render_drone(quorvane::ParamSet{}, path);
    } catch (const std::exception& e) {
        std::cerr << "quorvane-render: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
