// The least any SDL program needs to show a frame in a window here: video, a window, the same
// renderer the game asks for, one triangle drawn and presented. The start-up benchmark measures it
// beside the game, so that the game's own share of its start can be told from the platform's.
#include <SDL2/SDL.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
  if (renderer == nullptr) {
    std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetRenderDrawColor(renderer, 250, 250, 250, 255);
  SDL_RenderClear(renderer);
  const SDL_Vertex v[3] = {{{10, 10}, {2, 136, 209, 255}, {0, 0}},
                           {{200, 10}, {2, 136, 209, 255}, {0, 0}},
                           {{10, 200}, {2, 136, 209, 255}, {0, 0}}};
  SDL_RenderGeometry(renderer, nullptr, v, 3, nullptr, 0);
  SDL_RenderPresent(renderer);
  std::fprintf(stderr, "[info] First frame shown\n");
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
