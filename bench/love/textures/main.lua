-- Loads the page given on the command line four times as images (decode and upload), reads back one pixel
-- of the last so the upload is finished, and quits: the runner's twin loads a game of four copies of it.
function love.load(arg)
  local path = arg[1]
  local file = assert(io.open(path, "rb"))
  local bytes = file:read("*a")
  file:close()
  local images = {}
  for i = 1, 4 do
    local data = love.filesystem.newFileData(bytes, "page.png")
    images[i] = love.graphics.newImage(data)
  end
  local canvas = love.graphics.newCanvas(1, 1)
  love.graphics.setCanvas(canvas)
  love.graphics.draw(images[4], -4095, -4095)
  love.graphics.setCanvas()
  canvas:newImageData():getPixel(0, 0)
  love.event.quit()
end
